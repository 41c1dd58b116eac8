// Partial snapshot pushes through the real host: after the principal has
// pushed only what changed (its own save and a phone's pulled change and
// deletion), the snapshot a phone reads is byte for byte the one a whole
// push of the same data gives, plain and gzip-compressed. Runs in its own
// network namespace, like the team road.
import { randomUUID } from 'node:crypto';
import { resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { connecterLan } from './connexion-lan';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import {
  creerJoueur,
  deposerDansBase,
  deverrouillerSiBesoin,
  ouvrirModule,
  ouvrirPageProprietaire,
} from './fiches-outils';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const JOUEURS = 'joueurs_quorvane';

function joueur(nom: string): Record<string, unknown> {
  const maintenant = new Date().toISOString();
  return {
    id: randomUUID(),
    op_uuid: randomUUID(),
    version_enregistrement: 1,
    cree_le: maintenant,
    modifie_le: maintenant,
    est_exemple: false,
    est_formation: false,
    nom_surnom: nom,
    telephone_joueur: '+242 06 555 12 34',
    numero_maillot: 7,
    buts_saison: 2,
  };
}

async function poster(chemin: string, corps: unknown, jeton = '') {
  const r = await fetch(`${URL_LAN}${chemin}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jeton}` },
    body: JSON.stringify(corps),
  });
  return (await r.json()) as Record<string, unknown>;
}

/** The snapshot as a phone reads it, with its revision left out. */
async function lireSnapshot(jeton: string, encodage: string): Promise<string> {
  const r = await fetch(`${URL_LAN}/api/wifi/snapshot`, {
    headers: { Authorization: `Bearer ${jeton}`, 'Accept-Encoding': encodage },
  });
  expect(r.status).toBe(200);
  expect(r.headers.get('content-encoding')).toBe(encodage === 'gzip' ? 'gzip' : null);
  return (await r.text()).replace(/"revision":\d+,/, '');
}

async function commandesEnvoyees(page: Page): Promise<string[]> {
  return await page.evaluate(() => (window as unknown as { __commandes: string[] }).__commandes);
}

if (!dansEspaceReseau()) {
  it('envois partiels : dans un espace réseau isolé', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename);
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
} else {
  let hote: HoteLance;
  let navigateur: Browser;

  beforeAll(async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    navigateur = await lancerChromium();
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  it('sert après un envoi partiel les octets d’un envoi complet', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    const fiches = ['Awa', 'Binta', 'Coumba'].map(joueur);
    const { empreinte } = await deposerDansBase(page, fiches, {
      identifiant: 'kadi',
      nom_complet: 'Kadi Essai',
      role: 'gestionnaire',
      pin: '135790',
      motDePasse: 'kadi-essai',
    });
    await page.reload();
    await deverrouillerSiBesoin(page);
    // Names each command the page hands to the host.
    await page.evaluate(() => {
      const w = window as unknown as { __commandes: string[] };
      w.__commandes = [];
      const origine = window.fetch.bind(window);
      window.fetch = (entree, init) => {
        const corps = init?.body;
        if (typeof corps === 'string' && corps.startsWith('{"commande":')) {
          w.__commandes.push((JSON.parse(corps) as { commande: string }).commande);
        }
        return origine(entree, init);
      };
    });
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('btn-toggle-wifi').click();
    await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });

    const connexion = await connecterLan(
      poster,
      'kadi',
      empreinte('135790'),
      empreinte('kadi-essai'),
    );
    const jeton = String(connexion.token ?? '');
    expect(jeton).not.toBe('');

    // A save on the principal, a phone's new record and a phone's deletion:
    // each travels alone.
    await ouvrirModule(page, 'module1');
    await creerJoueur(page, 'Fatou', '11');
    // The principal's save is on the server before the phone sends: a phone
    // change landing between a cycle's pull and its push would rightly make
    // that push a whole one.
    await expect
      .poll(
        async () =>
          (await commandesEnvoyees(page)).includes('maj_snapshot_delta_wifi') &&
          (await lireSnapshot(jeton, 'identity')).includes('Fatou'),
        { timeout: 20000, interval: 250 },
      )
      .toBe(true);
    const duTelephone = joueur('Du téléphone');
    expect(
      (
        await poster(
          '/api/wifi/mutate',
          { op_uuid: randomUUID(), type: 'upsert', table: JOUEURS, record: duTelephone },
          jeton,
        )
      ).ok,
    ).toBe(true);
    expect(
      (
        await poster(
          '/api/wifi/mutate',
          { op_uuid: randomUUID(), type: 'delete', table: JOUEURS, id: fiches[1].id },
          jeton,
        )
      ).ok,
    ).toBe(true);
    await expect
      .poll(
        async () => {
          const lu = JSON.parse(await lireSnapshot(jeton, 'identity')) as {
            tables: Record<string, { nom_surnom: string }[]>;
          };
          const noms = lu.tables[JOUEURS].map((f) => f.nom_surnom);
          const partiels = (await commandesEnvoyees(page)).filter(
            (c) => c === 'maj_snapshot_delta_wifi',
          );
          return partiels.length > 0 && noms.includes('Fatou') && !noms.includes('Binta');
        },
        { timeout: 20000, interval: 500 },
      )
      .toBe(true);
    // Let the cycle that applied the phone's changes finish its push.
    await page.waitForTimeout(5000);
    expect(await commandesEnvoyees(page)).not.toContain('maj_snapshot_wifi');
    // The phone's changes came in, yet the page itself never asked for them:
    // the pulls every 2 s run off its thread.
    expect(await commandesEnvoyees(page)).not.toContain('tirer_mutations_wifi');
    const apresPartiels = await lireSnapshot(jeton, 'identity');
    expect(await lireSnapshot(jeton, 'gzip')).toBe(apresPartiels);
    expect(apresPartiels).toContain('Du téléphone');

    // A restart of sharing pushes the whole snapshot of the same data.
    const envoisAvant = (await commandesEnvoyees(page)).length;
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('btn-toggle-wifi').click();
    await page.getByTestId('badge-serveur-wifi').getByText('Serveur Wi-Fi arrêté').waitFor();
    await page.getByTestId('btn-toggle-wifi').click();
    await expect
      .poll(async () => (await commandesEnvoyees(page)).slice(envoisAvant), { timeout: 20000 })
      .toContain('demarrer_serveur_wifi');
    await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });
    expect(await lireSnapshot(jeton, 'identity')).toBe(apresPartiels);
  }, 240000);
}
