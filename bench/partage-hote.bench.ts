// The owner's synchronisation cycle through the real host, with 5 000
// records: the LAN server runs in the host (inside a network namespace made
// here, as for the team road), a collaborator session posts mutations over
// HTTP, and Chromium's own counters give the page's main-thread time. The
// figures are per cycle over a window of cycles (all main-thread work of
// the page in that window, so an upper bound). Also the snapshot bytes sent
// to the host during an idle minute. Prints figures; asserts nothing on time.
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import { resolve } from 'node:path';
import type { CDPSession, Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { demarrerHote, lancerChromium } from '../e2e/harness';
import { ouvrirPageProprietaire } from '../e2e/fiches-outils';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from '../e2e/reseau-equipe';

const NOM_BASE = 'kalvor_com_kalvor_quorvane';
const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const NOMBRE_FICHES = 5_000;
const FENETRE_CYCLES = 10;
const PERIODE_MS = 2000;

function joueur(i: number): Record<string, unknown> {
  const maintenant = new Date().toISOString();
  return {
    id: randomUUID(),
    op_uuid: randomUUID(),
    version_enregistrement: 1,
    cree_le: maintenant,
    modifie_le: maintenant,
    est_exemple: false,
    est_formation: false,
    code_joueur: `J-${i}`,
    date_arrivee: '2026-01-01',
    nom_surnom: `Joueur ${i}`,
    telephone_joueur: '+242 06 555 12 34',
    numero_maillot: (i % 99) + 1,
    buts_saison: i % 7,
  };
}

async function remplir(page: Page, compte: Record<string, unknown>): Promise<void> {
  const fiches = Array.from({ length: NOMBRE_FICHES }, (_, i) => joueur(i));
  await page.evaluate(
    ([base, lot, c]) =>
      new Promise<void>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const t = r.result.transaction(['joueurs_quorvane', 'comptes'], 'readwrite');
          for (const f of lot) t.objectStore('joueurs_quorvane').put(f);
          t.objectStore('comptes').put(c);
          t.oncomplete = () => {
            r.result.close();
            ok();
          };
          t.onerror = () => ko(t.error);
        };
      }),
    [NOM_BASE, fiches, compte] as const,
  );
}

async function tempsTaches(cdp: CDPSession): Promise<number> {
  const { metrics } = (await cdp.send('Performance.getMetrics')) as {
    metrics: { name: string; value: number }[];
  };
  return (metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0) * 1000;
}

async function poster(
  chemin: string,
  corps: unknown,
  jeton = '',
): Promise<Record<string, unknown>> {
  const r = await fetch(`${URL_LAN}${chemin}`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      ...(jeton ? { Authorization: `Bearer ${jeton}` } : {}),
    },
    body: JSON.stringify(corps),
  });
  return (await r.json()) as Record<string, unknown>;
}

const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));

if (!dansEspaceReseau()) {
  it('cycle de partage par l’hôte réel (espace réseau isolé)', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename, 'vitest.bench.config.ts');
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
} else {
  it('cycle de partage par l’hôte réel, 5 000 fiches', async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    const hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    const navigateur = await lancerChromium();
    try {
      const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
      const sel = randomBytes(16);
      const empreinte = (s: string) => pbkdf2Sync(s, sel, 600000, 32, 'sha256').toString('hex');
      await remplir(page, {
        id: randomUUID(),
        identifiant: 'banc',
        nom_complet: 'Banc Essai',
        role: 'operateur',
        sel_hex: sel.toString('hex'),
        pin_hash_hex: empreinte('135790'),
        mot_de_passe_hash_hex: empreinte('banc-essai'),
        actif: true,
        premier_acces: false,
        cree_le: new Date().toISOString(),
      });
      await page.reload();
      await page.getByTestId('kalvor-sidebar').waitFor();
      // Counts the snapshot text handed to the host.
      await page.evaluate(() => {
        const w = window as unknown as {
          __KALVOR_HOTE__: { invoke: (c: string, a?: Record<string, unknown>) => Promise<unknown> };
          __octetsSnapshot: number;
        };
        w.__octetsSnapshot = 0;
        const pont = w.__KALVOR_HOTE__;
        const origine = pont.invoke.bind(pont);
        pont.invoke = (c, a) => {
          if (c === 'maj_snapshot_wifi') w.__octetsSnapshot += String(a?.snapshotJson ?? '').length;
          return origine(c, a);
        };
      });
      const octets = () =>
        page.evaluate(() => (window as unknown as { __octetsSnapshot: number }).__octetsSnapshot);
      await page.getByTestId('nav-equipe').click();
      await page.getByTestId('btn-toggle-wifi').click();
      await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });

      const connexion = await poster('/api/wifi/login', {
        identifiant: 'banc',
        pin_hash_hex: empreinte('135790'),
        mot_de_passe_hash_hex: empreinte('banc-essai'),
        code_invite: '',
        nouveau_sel_hex: '',
        nouveau_pin_hash_hex: '',
        nouveau_mdp_hash_hex: '',
        device_label: 'Banc',
      });
      const jeton = String(connexion.token ?? '');
      expect(jeton).not.toBe('');

      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable');
      await attendre(3 * PERIODE_MS);

      // Idle: nothing changes anywhere.
      const octetsAvant = await octets();
      let t0 = await tempsTaches(cdp);
      await attendre(FENETRE_CYCLES * PERIODE_MS);
      const inactif = ((await tempsTaches(cdp)) - t0) / FENETRE_CYCLES;
      await attendre(60000 - FENETRE_CYCLES * PERIODE_MS);
      const octetsMinute = (await octets()) - octetsAvant;

      // One pulled change per cycle.
      t0 = await tempsTaches(cdp);
      for (let i = 0; i < FENETRE_CYCLES; i++) {
        const f = joueur(100000 + i);
        await poster(
          '/api/wifi/mutate',
          {
            op_uuid: f.op_uuid,
            type: 'upsert',
            table: 'joueurs_quorvane',
            record: f,
            cree_le: f.cree_le,
            force: false,
          },
          jeton,
        );
        await attendre(PERIODE_MS);
      }
      const avecChangement = ((await tempsTaches(cdp)) - t0) / FENETRE_CYCLES;

      console.log(
        [
          `partage (hôte réel, ${NOMBRE_FICHES} fiches) :`,
          `  cycle avec une modification tirée : ${avecChangement.toFixed(1)} ms de fil principal (cible ≤ 50 ms)`,
          `  cycle inactif : ${inactif.toFixed(1)} ms de fil principal (cible ≤ 5 ms)`,
          `  snapshot poussé en une minute inactive : ${octetsMinute} octets (cible 0)`,
        ].join('\n'),
      );
    } finally {
      await navigateur.close();
      await hote.arreter();
    }
  });
}
