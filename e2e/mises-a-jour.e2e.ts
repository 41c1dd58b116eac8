// The update flow end to end: the test deployment's program in browser mode,
// Chromium on its page, and a real HTTPS update server on loopback whose
// certificate is made here and trusted by that program only. The system's
// opener is a script that writes down what it was given: a package is
// never really installed.
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type Server } from 'node:https';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signer } from '../web/mises-a-jour/manifeste-essai';
import type { ManifesteMaj } from '../web/mises-a-jour';
import { ouvrirPageProprietaire } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const RACINE = resolve(import.meta.dirname, '..');
const ESSAI = join(RACINE, 'build-test-deploiement');
// The test deployment names this server and this authority file.
const PORT_SERVEUR = 47830;
const ORIGINE = `https://127.0.0.1:${PORT_SERVEUR}`;
const CHEMIN_PREMIER = '/wp-json/kalvor/v2/update/manifest';
const CHEMIN_SECOND = '/index.php';
const CLE_DERNIERE_VERIFICATION = 'kalvor-last-update-check-ms';
const MESSAGE_HOTE_REFUS =
  'Échec de la mise à jour Linux : ' +
  'Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.';

const cleEssai = JSON.parse(
  readFileSync(join(RACINE, 'tests/maj-essai/cle-essai-privee.json'), 'utf8'),
) as { privee: string };
const CLE_SECRETE = new Uint8Array(Buffer.from(cleEssai.privee, 'base64url'));

interface Reponse {
  status: number;
  corps: string;
}

/** What the server answers; each test sets it. */
const etat: {
  premier: Reponse;
  second: Reponse;
  paquets: Map<string, Buffer>;
  requetes: string[];
} = {
  premier: { status: 503, corps: '' },
  second: { status: 503, corps: '' },
  paquets: new Map(),
  requetes: [],
};

let serveur: Server;
let hote: HoteLance;
let navigateur: Browser;
let page: Page;
let fichierOuvertures: string;
let fichierInstallations: string;
let totalFiches = 0;

function empreinte(octets: Buffer): string {
  return createHash('sha256').update(octets).digest('hex');
}

/** An ar archive head and random bytes: what the host accepts as a package. */
function paquet(taille = 64 * 1024): Buffer {
  return Buffer.concat([Buffer.from('!<arch>\n', 'latin1'), randomBytes(taille - 8)]);
}

function manifeste(version: string, octets: Buffer): string {
  const nom = `KALVOR_quorvane_v${version}.deb`;
  const m: ManifesteMaj = {
    ok: true,
    message: '',
    latest_version: version,
    version_code: Number(version.replace(/\./g, '')),
    slug: 'quorvane',
    statut_certification: 'CERTIFIEE_100_POURCENT',
    sha256_binaire: empreinte(octets),
    platform: 'linux',
    filename: nom,
    download_url: `${ORIGINE}/paquets/${nom}`,
    size_bytes: octets.length,
  };
  return JSON.stringify(signer(m, CLE_SECRETE));
}

async function demarrerServeur(): Promise<Server> {
  const tls = join(ESSAI, 'essai-tls');
  const s = createServer(
    {
      cert: readFileSync(join(tls, 'serveur.pem')),
      key: readFileSync(join(tls, 'serveur.key')),
    },
    (requete, reponse) => {
      const url = new URL(requete.url ?? '/', ORIGINE);
      etat.requetes.push(url.pathname + url.search);
      const envoyer = (r: Reponse): void => {
        reponse.writeHead(r.status, { 'Content-Type': 'application/json' }).end(r.corps);
      };
      if (url.pathname === CHEMIN_PREMIER) return envoyer(etat.premier);
      if (url.pathname === CHEMIN_SECOND) return envoyer(etat.second);
      const octets = etat.paquets.get(url.pathname.replace('/paquets/', ''));
      if (!octets) return envoyer({ status: 404, corps: '' });
      reponse.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Length': octets.length,
      });
      reponse.end(octets);
    },
  );
  await new Promise<void>((ok, ko) => {
    s.once('error', ko);
    s.listen(PORT_SERVEUR, '127.0.0.1', () => ok());
  });
  return s;
}

async function arreterServeur(): Promise<void> {
  if (!serveur?.listening) return;
  await new Promise<void>((ok) => {
    serveur.close(() => ok());
    serveur.closeAllConnections();
  });
}

/** Rows of a store table read straight from IndexedDB in the page. */
async function lireTable(table: string): Promise<Record<string, unknown>[]> {
  return await page.evaluate(async (nomTable) => {
    const base = await new Promise<IDBDatabase>((ok, ko) => {
      const r = indexedDB.open('kalvor_com_kalvor_quorvane');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => ko(r.error);
    });
    try {
      return await new Promise<Record<string, unknown>[]>((ok, ko) => {
        const r = base.transaction(nomTable).objectStore(nomTable).getAll();
        r.onsuccess = () => ok(r.result as Record<string, unknown>[]);
        r.onerror = () => ko(r.error);
      });
    } finally {
      base.close();
    }
  }, table);
}

async function compterFichesEnBase(): Promise<number> {
  let n = 0;
  for (const table of await page.evaluate(async () => {
    const base = await new Promise<IDBDatabase>((ok, ko) => {
      const r = indexedDB.open('kalvor_com_kalvor_quorvane');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => ko(r.error);
    });
    const noms = Array.from(base.objectStoreNames);
    base.close();
    return noms;
  })) {
    if (['comptes', 'parametres', 'journal', 'meta', 'formation'].includes(table)) continue;
    n += (await lireTable(table)).length;
  }
  return n;
}

function dossierMaj(): string {
  return join(hote.dossierDonnees, 'KALVOR', 'updates');
}

function fichiersMaj(): string[] {
  return existsSync(dossierMaj()) ? readdirSync(dossierMaj()).sort() : [];
}

/** Presses the check button and waits for this check's answer. */
async function verifier(): Promise<void> {
  const ecran = page.getByTestId('ecran-mises-a-jour');
  const avant = Number(await ecran.getAttribute('data-verifications'));
  await page.getByTestId('btn-verifier-mises-a-jour').click();
  await page.locator(`[data-verifications="${avant + 1}"]`).waitFor();
}

beforeAll(async () => {
  execFileSync('bash', [
    join(RACINE, 'tests/maj-essai/certificat-essai.sh'),
    join(ESSAI, 'essai-tls'),
  ]);
  serveur = await demarrerServeur();
  const dossierOuvreur = join(ESSAI, 'ouvreur-essai');
  mkdirSync(dossierOuvreur, { recursive: true });
  fichierOuvertures = join(dossierOuvreur, 'ouvertures.txt');
  writeFileSync(fichierOuvertures, '');
  const script = join(dossierOuvreur, 'xdg-open');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${fichierOuvertures}'\n`);
  chmodSync(script, 0o755);
  // The administrator's prompt that installs the package, standing in for
  // pkexec: it writes the command it was asked to run.
  fichierInstallations = join(dossierOuvreur, 'installations.txt');
  writeFileSync(fichierInstallations, '');
  const pkexec = join(dossierOuvreur, 'pkexec');
  writeFileSync(pkexec, `#!/bin/sh\necho "$*" >> '${fichierInstallations}'\n`);
  chmodSync(pkexec, 0o755);
  hote = await demarrerHote({
    binaire: process.env.KALVOR_BINAIRE ?? join(ESSAI, 'kalvor'),
    environnement: { PATH: `${dossierOuvreur}:${process.env.PATH ?? ''}` },
  });
  navigateur = await lancerChromium();
  page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 800);
  await page.getByTestId('charger-exemples-accueil').click();
  await page.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached' });
  totalFiches = Number(await page.getByTestId('kpi-total-fiches').textContent());
  await page.getByTestId('nav-mises-a-jour').click();
  await page.getByTestId('ecran-mises-a-jour').waitFor();
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
  await arreterServeur();
});

describe('mises à jour', () => {
  it('reads the change log offline: "Corrections" shows one block with 1 point', async () => {
    await page.getByTestId('filtre-maj-corrections').click();
    const blocs = page.locator('[data-testid^="bloc-version-"]');
    expect(await blocs.count()).toBe(1);
    expect(await blocs.first().getAttribute('data-testid')).toBe('bloc-version-2.1.0');
    expect(await page.getByTestId('badge-version-2.1.0').textContent()).toBe('1 point');
    expect(await blocs.first().locator('li').count()).toBe(1);
    await page.getByTestId('filtre-maj-tout').click();
    expect(await page.getByTestId('badge-version-2.1.0').textContent()).toBe('5 points');
    expect(etat.requetes).toEqual([]);
  });

  it('says the application is up to date and stores the check', async () => {
    etat.premier = {
      status: 200,
      corps: JSON.stringify({ ok: true, message: '', latest_version: '2.1.0' }),
    };
    expect(await page.getByTestId('maj-derniere-verification').textContent()).toBe(
      ' · 100 % hors ligne par défaut',
    );
    await verifier();
    expect(await page.getByTestId('statut-verification-maj').textContent()).toBe(
      'Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.',
    );
    const [jour, mois, annee] = [
      new Date().getDate(),
      new Date().getMonth() + 1,
      new Date().getFullYear(),
    ];
    const date = `${String(jour).padStart(2, '0')}/${String(mois).padStart(2, '0')}/${annee}`;
    expect(await page.getByTestId('maj-derniere-verification').textContent()).toBe(
      ` · Dernière vérification : ${date}`,
    );
    expect(await page.evaluate((c) => localStorage.getItem(c), CLE_DERNIERE_VERIFICATION)).toMatch(
      /^\d+$/,
    );
    expect(etat.requetes).toEqual([`${CHEMIN_PREMIER}?app=quorvane&current=2.1.0&platform=linux`]);
    expect(await page.getByTestId('carte-maj-disponible').count()).toBe(0);
  });

  it('uses the second endpoint when the first fails, then installs a verified package after a preventive backup', async () => {
    const octets = paquet();
    etat.paquets.set('KALVOR_quorvane_v2.2.0.deb', octets);
    etat.premier = { status: 500, corps: 'panne' };
    etat.second = { status: 200, corps: manifeste('2.2.0', octets) };
    etat.requetes = [];
    await verifier();
    expect(etat.requetes).toEqual([
      `${CHEMIN_PREMIER}?app=quorvane&current=2.1.0&platform=linux`,
      `${CHEMIN_SECOND}?rest_route=/kalvor/v2/update/manifest&app=quorvane&current=2.1.0&platform=linux`,
    ]);
    const carte = page.getByTestId('carte-maj-disponible');
    expect(await carte.locator('h2').textContent()).toBe(
      'Nouvelle version 2.2.0 prête à installer',
    );
    expect(await page.getByTestId('maj-empreinte').textContent()).toBe(
      `Empreinte vérifiée : ${empreinte(octets).slice(0, 16)}… · Taille : 0,1 Mo`,
    );

    await page.getByTestId('btn-installer-maj').click();
    await page
      .getByTestId('statut-verification-maj')
      .getByText('Paquet de mise à jour vérifié (SHA-256 conforme) et installé.', { exact: false })
      .waitFor();
    expect(await page.getByTestId('erreur-maj').count()).toBe(0);

    // The host kept the package under its name only once its SHA-256 matched.
    const chemin = join(dossierMaj(), 'KALVOR_quorvane_v2.2.0.deb');
    expect(fichiersMaj()).toEqual(['KALVOR_quorvane_v2.2.0.deb']);
    expect(empreinte(readFileSync(chemin))).toBe(empreinte(octets));
    // apt-get installed it as the administrator, once it was verified.
    expect(readFileSync(fichierInstallations, 'utf8')).toBe(
      `apt-get install -y --no-install-recommends ${chemin}\n`,
    );
    expect(readFileSync(fichierOuvertures, 'utf8')).toBe('');
    expect(etat.requetes.at(-1)).toBe('/paquets/KALVOR_quorvane_v2.2.0.deb');
    // What the progress block reads from the host: every byte of the package.
    const recus = await page.evaluate(() =>
      (
        window as unknown as {
          __KALVOR_HOTE__: { invoke(c: string, a: object): Promise<unknown> };
        }
      ).__KALVOR_HOTE__.invoke('progression_maj_exe', {}),
    );
    expect(recus).toEqual({ recus: octets.length });

    const meta = await lireTable('meta');
    const copie = meta.find((r) => r.cle === 'sauvegarde_preventive_avant_maj')?.valeur as
      { total_fiches: number; version_avant_maj: string } | undefined;
    expect(copie?.total_fiches).toBe(totalFiches);
    expect(copie?.version_avant_maj).toBe('2.1.0');
    const journal = (await lireTable('journal')).map((e) => ({
      action: e.action,
      cible: e.cible,
      details: e.details,
      utilisateur: e.utilisateur,
    }));
    expect(journal.filter((e) => e.action === 'SAUVEGARDE_PREVENTIVE_MAJ')).toHaveLength(1);
    expect(journal.filter((e) => e.action === 'INSTALLATION_MAJ_VERIFIEE')).toEqual([
      {
        action: 'INSTALLATION_MAJ_VERIFIEE',
        cible: '2.2.0',
        details: empreinte(octets).slice(0, 16),
        utilisateur: 'capitaine',
      },
    ]);
  });

  it('refuses a package damaged on the way, deletes it and leaves the data as they were', async () => {
    const octets = paquet();
    const abime = Buffer.from(octets);
    abime[abime.length - 1] ^= 0xff;
    etat.paquets.set('KALVOR_quorvane_v2.3.0.deb', abime);
    etat.premier = { status: 200, corps: manifeste('2.3.0', octets) };
    await verifier();
    await page.getByTestId('btn-installer-maj').click();
    await page.getByTestId('erreur-maj').waitFor();
    expect(await page.getByTestId('erreur-maj').locator('p').textContent()).toBe(
      MESSAGE_HOTE_REFUS,
    );
    expect(etat.requetes.at(-1)).toBe('/paquets/KALVOR_quorvane_v2.3.0.deb');
    // Neither the package nor a partial download remains.
    expect(fichiersMaj()).toEqual(['KALVOR_quorvane_v2.2.0.deb']);
    expect(readFileSync(fichierInstallations, 'utf8').split('\n').filter(Boolean)).toHaveLength(1);
    expect(await compterFichesEnBase()).toBe(totalFiches);
    const journal = (await lireTable('journal')).map((e) => e.action);
    expect(journal.filter((a) => a === 'INSTALLATION_MAJ_VERIFIEE')).toHaveLength(1);
    expect(await page.getByTestId('btn-reessayer-maj').isEnabled()).toBe(true);
  });

  it('fits a phone and a desktop window with the update card shown', async () => {
    for (const [largeur, hauteur] of [
      [390, 844],
      [1280, 800],
    ]) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      const debord = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        fenetre: window.innerWidth,
      }));
      expect(debord.page).toBeLessThanOrEqual(debord.fenetre);
      if (process.env.KALVOR_CAPTURES) {
        await page.screenshot({
          path: join(process.env.KALVOR_CAPTURES, `mises-a-jour-${largeur}.png`),
          fullPage: true,
        });
      }
    }
  });

  it('says the connection is unavailable when both endpoints fail, and keeps the last check', async () => {
    const avant = await page.evaluate((c) => localStorage.getItem(c), CLE_DERNIERE_VERIFICATION);
    const dateAvant = await page.getByTestId('maj-derniere-verification').textContent();
    await arreterServeur();
    await verifier();
    expect(await page.getByTestId('erreur-maj').locator('p').textContent()).toBe(
      'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.',
    );
    expect(await page.evaluate((c) => localStorage.getItem(c), CLE_DERNIERE_VERIFICATION)).toBe(
      avant,
    );
    expect(await page.getByTestId('maj-derniere-verification').textContent()).toBe(dateAvant);
    expect(await page.getByTestId('carte-maj-disponible').count()).toBe(0);
  });
});
