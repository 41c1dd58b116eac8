// A phone's snapshot refreshes through the real host with 5 000 records,
// inside a network namespace made here as for the team road: the snapshot
// bytes an idle phone receives in a minute (its page's own network counts),
// and a phone's refresh after one change elsewhere beside a whole refresh
// measured in the same run (bytes over the wire, and time from the read to
// the list laid and painted, the page's own measure). Then the same with
// Chromium's CPU slowed 4×, as on a cheap phone. Prints figures; asserts
// nothing on time.
import { randomUUID } from 'node:crypto';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { connecterLan } from '../e2e/connexion-lan';
import { demarrerHote, lancerChromium } from '../e2e/harness';
import {
  deposerDansBase,
  deverrouillerSiBesoin,
  ouvrirPageProprietaire,
} from '../e2e/fiches-outils';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from '../e2e/reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const NOMBRE_FICHES = 5_000;
const MINUTE_MS = 60000;
const CHANGEMENTS = 5;
const PERIODE_TELEPHONE_MS = 4000;
const AGENT_ANDROID =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';
const COLLABORATEUR = {
  identifiant: 'banc',
  nom_complet: 'Banc Essai',
  role: 'gestionnaire',
  pin: '135790',
  motDePasse: 'banc-essai',
};

interface Lecture {
  statut: number;
  partiel: boolean;
  octets: number;
}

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

const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));
const mediane = (v: readonly number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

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

/** Signs the phone page in through its join screen; its first read is a whole one. */
async function connecterTelephone(tel: Page): Promise<void> {
  await tel.getByTestId('onglet-connexion-directe').click();
  await tel.getByTestId('wifi-login-identifiant').fill(COLLABORATEUR.identifiant);
  await tel.getByTestId('wifi-login-mdp').fill(COLLABORATEUR.motDePasse);
  await tel.getByTestId('wifi-login-pin').fill(COLLABORATEUR.pin);
  await tel.getByTestId('btn-connexion-collaborateur-wifi').click();
  await tel.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 300000 });
}

/** The page's refresh measures, each up to the paint that follows it. */
async function observerRafraichissements(tel: Page): Promise<void> {
  await tel.evaluate(() => {
    const w = window as unknown as { __rafraichissements: number[] };
    w.__rafraichissements = [];
    new PerformanceObserver((liste) => {
      for (const e of liste.getEntries()) {
        if (e.name !== 'kalvor-rafraichissement-equipe') continue;
        requestAnimationFrame(() =>
          setTimeout(() => w.__rafraichissements.push(performance.now() - e.startTime), 0),
        );
      }
    }).observe({ type: 'measure' });
  });
}

const rafraichissements = (tel: Page) =>
  tel.evaluate(() => (window as unknown as { __rafraichissements: number[] }).__rafraichissements);

if (!dansEspaceReseau()) {
  it('rafraîchissement des téléphones par l’hôte réel (espace réseau isolé)', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename, 'vitest.bench.config.ts');
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
} else {
  it('rafraîchissement des téléphones, 5 000 fiches', async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    const hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    const navigateur = await lancerChromium();
    try {
      const fiches = Array.from({ length: NOMBRE_FICHES }, (_, i) => joueur(i));
      const principal = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
      const { empreinte } = await deposerDansBase(principal, fiches, COLLABORATEUR);
      await principal.reload();
      await deverrouillerSiBesoin(principal);
      await principal.getByTestId('nav-equipe').click();
      await principal.getByTestId('btn-toggle-wifi').click();
      await principal
        .getByTestId('badge-serveur-wifi')
        .getByText(URL_LAN)
        .waitFor({ timeout: 60000 });

      const contexte = await navigateur.newContext({
        viewport: { width: 360, height: 740 },
        userAgent: AGENT_ANDROID,
        isMobile: true,
        hasTouch: true,
      });
      const tel = await contexte.newPage();
      const lectures: Lecture[] = [];
      tel.on('requestfinished', (requete) => {
        if (!requete.url().includes('/api/wifi/snapshot')) return;
        void (async () => {
          const reponse = await requete.response();
          const tailles = await requete.sizes();
          lectures.push({
            statut: reponse?.status() ?? 0,
            partiel: requete.url().includes('partiel=1'),
            octets: tailles.responseBodySize,
          });
        })();
      });
      await tel.goto(`${URL_LAN}/`);
      await observerRafraichissements(tel);
      await connecterTelephone(tel);
      await tel.getByTestId('btn-nav-module1').click();
      await tel.getByTestId('module-module1').waitFor();
      await expect.poll(async () => (await rafraichissements(tel)).length).toBeGreaterThan(0);
      const complet = { ms: (await rafraichissements(tel))[0], octets: lectures[0].octets };

      // An idle minute.
      await attendre(PERIODE_TELEPHONE_MS);
      const debutMinute = lectures.length;
      await attendre(MINUTE_MS);
      const minute = lectures.slice(debutMinute);
      const octetsMinute = minute.reduce((s, l) => s + l.octets, 0);
      const reponses304 = minute.filter((l) => l.statut === 304).length;

      // One change elsewhere (another session), then the phone's next read.
      const autre = await connecterLan(
        (c, b) => poster(c, b),
        COLLABORATEUR.identifiant,
        empreinte(COLLABORATEUR.pin),
        empreinte(COLLABORATEUR.motDePasse),
        'Banc',
      );
      const jeton = String(autre.token ?? '');
      expect(jeton).not.toBe('');
      const apresUnChangement = async (n: number, premiere: number) => {
        const mesures: { ms: number; octets: number }[] = [];
        for (let i = 0; i < n; i++) {
          const lus = lectures.length;
          const mesurees = (await rafraichissements(tel)).length;
          const cible = fiches[premiere + i];
          const r = await poster(
            '/api/wifi/mutate',
            {
              op_uuid: randomUUID(),
              type: 'upsert',
              table: 'joueurs_quorvane',
              record: { ...cible, buts_saison: 100 + i },
              base_version: 1,
              cree_le: new Date().toISOString(),
            },
            jeton,
          );
          expect(r.ok, JSON.stringify(r)).toBe(true);
          await expect
            .poll(async () => (await rafraichissements(tel)).length, { timeout: 30000 })
            .toBeGreaterThan(mesurees);
          // The principal pulls it and pushes its own version: both reads count.
          await attendre(2 * PERIODE_TELEPHONE_MS);
          const lues = lectures.slice(lus).filter((l) => l.statut === 200);
          mesures.push({
            ms: (await rafraichissements(tel))[mesurees],
            octets: lues.reduce((s, l) => s + l.octets, 0) / Math.max(1, lues.length),
          });
        }
        return mesures;
      };
      const normal = await apresUnChangement(CHANGEMENTS, 0);
      const partiels = lectures.filter((l) => l.partiel && l.statut === 200).length;

      // The same on a phone four times slower.
      const cdp = await contexte.newCDPSession(tel);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      await tel.getByTestId('btn-deconnexion-wifi').click();
      await tel.getByTestId('ecran-rejoindre-equipe').waitFor();
      const avantLent = (await rafraichissements(tel)).length;
      const luesAvantLent = lectures.length;
      await connecterTelephone(tel);
      await expect
        .poll(async () => (await rafraichissements(tel)).length, { timeout: 60000 })
        .toBeGreaterThan(avantLent);
      const completLent = {
        ms: (await rafraichissements(tel))[avantLent],
        octets: lectures[luesAvantLent]?.octets ?? 0,
      };
      const lent = await apresUnChangement(3, 100);

      const ligne = (
        nom: string,
        c: { ms: number; octets: number },
        m: { ms: number; octets: number }[],
      ) => {
        const ms = mediane(m.map((x) => x.ms));
        const octets = mediane(m.map((x) => x.octets));
        return `  ${nom} : complet ${(c.octets / 1000).toFixed(1)} ko en ${c.ms.toFixed(0)} ms ; après un changement ${(octets / 1000).toFixed(2)} ko en ${ms.toFixed(0)} ms (médianes sur ${m.length}) ; rapport octets ${(octets / c.octets).toFixed(3)}, temps ${(ms / c.ms).toFixed(2)} (cible ≤ 0,3)`;
      };
      console.log(
        [
          `téléphone (hôte réel, ${NOMBRE_FICHES} fiches) :`,
          `  snapshot reçu par un téléphone inactif en une minute : ${octetsMinute} octets sur ${minute.length} lectures, ${reponses304} en 304 (cible 0)`,
          ligne('rafraîchissement', complet, normal),
          ligne('rafraîchissement, processeur ralenti 4×', completLent, lent),
          `  lectures partielles servies : ${partiels}`,
        ].join('\n'),
      );
      await contexte.close();
    } finally {
      await navigateur.close();
      await hote.arreter();
    }
  });
}
