// The host's copy of the club, through the real host in browser mode: a
// browser profile lost between two starts (a fresh profile, as a new
// browser or a port change gives) is offered the club back, and every
// record, the identity, the accounts and the journal return; a latest copy
// cut in the middle leaves the previous one whole and offered instead.
import { existsSync, readFileSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  deverrouillerSiBesoin,
  NOM_BASE,
  ouvrirPageProprietaire,
  TABLES_MODULES,
} from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const NOM_CLUB = 'AS Quartier Copie';
const DELAI_MS = 30000;

interface ContenuBase {
  tables: Record<string, unknown[]>;
  comptes: unknown[];
  journal: { action: string; id: string }[];
  structure: unknown;
}

/** Every store the copy carries, as IndexedDB holds it. */
async function lireBase(page: Page): Promise<ContenuBase> {
  return await page.evaluate(
    ([base, tables]) =>
      new Promise<ContenuBase>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const t = r.result.transaction([...tables, 'comptes', 'journal', 'parametres']);
          const c: ContenuBase = { tables: {}, comptes: [], journal: [], structure: undefined };
          for (const table of tables) {
            const q = t.objectStore(table).getAll();
            q.onsuccess = () => (c.tables[table] = q.result as unknown[]);
          }
          const comptes = t.objectStore('comptes').getAll();
          comptes.onsuccess = () => (c.comptes = comptes.result as unknown[]);
          const journal = t.objectStore('journal').index('horodatage').getAll();
          journal.onsuccess = () => (c.journal = journal.result as ContenuBase['journal']);
          const s = t.objectStore('parametres').get('structure');
          s.onsuccess = () =>
            (c.structure = (s.result as { valeur?: unknown } | undefined)?.valeur);
          t.oncomplete = () => {
            r.result.close();
            ok(c);
          };
          t.onerror = () => ko(t.error);
        };
      }),
    [NOM_BASE, TABLES_MODULES] as const,
  );
}

function dossierCopie(hote: HoteLance): string {
  return join(hote.dossierDonnees, 'KALVOR', 'com.kalvor.quorvane', 'copie-club');
}

function copieSurDisque(hote: HoteLance, nom = 'derniere.json'): Record<string, unknown> | null {
  const chemin = join(dossierCopie(hote), nom);
  if (!existsSync(chemin)) return null;
  try {
    return JSON.parse(readFileSync(chemin, 'utf8')) as Record<string, unknown>;
  } catch {
    return null;
  }
}

/** Waits until the host's latest copy satisfies `condition`. */
async function attendreCopie(
  hote: HoteLance,
  condition: (copie: Record<string, unknown>) => boolean,
): Promise<Record<string, unknown>> {
  const fin = Date.now() + DELAI_MS;
  for (;;) {
    const copie = copieSurDisque(hote);
    if (copie && condition(copie)) return copie;
    if (Date.now() > fin) throw new Error('La copie attendue n’a pas été écrite par l’hôte.');
    await new Promise((ok) => setTimeout(ok, 200));
  }
}

function nombreFiches(copie: Record<string, unknown>): number {
  const s = copie.sauvegarde as Record<string, unknown[]>;
  return TABLES_MODULES.reduce((n, t) => n + (s[t]?.length ?? 0), 0);
}

let navigateur: Browser;
let hote: HoteLance;
/** The page on the club brought back by the first test. */
let pageRestauree: Page;

beforeAll(async () => {
  navigateur = await lancerChromium();
  hote = await demarrerHote();
}, 120000);

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

it('un profil de navigateur perdu retrouve tout le club gardé par l’hôte', async () => {
  const premier = await navigateur.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await ouvrirPageProprietaire(premier, hote.url, 1280);
  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('param-nom-org').fill(NOM_CLUB);
  await page.getByTestId('btn-sauver-structure').click();
  await page.getByTestId('btn-generer-exemples').click();
  await attendreCopie(
    hote,
    (c) => c.club_nom === NOM_CLUB && nombreFiches(c) === 15 && Array.isArray(c.journal),
  );
  // What the store holds once the copy has caught up with it.
  const avant = await lireBase(page);
  expect(Object.values(avant.tables).flat()).toHaveLength(15);
  await attendreCopie(hote, (c) => (c.journal as unknown[]).length === avant.journal.length);
  await expect
    .poll(() => page.getByTestId('etat-stockage-persistant').textContent())
    .toMatch(/^Stockage persistant (accordé|refusé)/);
  await premier.close();

  // The host stops cleanly and starts again; the browser profile is new.
  await hote.arreter({ conserver: true });
  hote = await demarrerHote({ reprise: hote });
  const second = await navigateur.newContext({ viewport: { width: 1280, height: 900 } });
  const neuve = await second.newPage();
  await neuve.goto(hote.url);
  await expect
    .poll(() => neuve.getByTestId('question-copie-club').textContent(), { timeout: DELAI_MS })
    .toMatch(
      new RegExp(
        `^Un exemplaire du club « ${NOM_CLUB} » enregistré le \\d{2}/\\d{2}/\\d{4} à \\d{2} h \\d{2} est conservé par l'application\\. Le restaurer \\?$`,
      ),
    );
  // Nothing goes into the store before the owner says so.
  expect((await lireBase(neuve)).comptes).toHaveLength(0);
  await neuve.getByTestId('btn-restaurer-copie-club').click();
  await neuve.getByTestId('ecran-connexion').waitFor({ timeout: DELAI_MS });

  const apres = await lireBase(neuve);
  expect(apres.tables).toEqual(avant.tables);
  expect(apres.comptes).toEqual(avant.comptes);
  expect(apres.structure).toEqual(avant.structure);
  expect(apres.journal.slice(0, -1)).toEqual(avant.journal);
  expect(apres.journal.at(-1)?.action).toBe('RESTAURATION_COPIE_HOTE');
  // The account came back as stored: its PIN opens the club.
  await deverrouillerSiBesoin(neuve);
  pageRestauree = neuve;
}, 180000);

it('une dernière copie coupée en pleine écriture laisse la précédente entière et proposée', async () => {
  // The copy from the test above is the previous one once the next is written.
  const page = pageRestauree;
  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('param-nom-org').fill(`${NOM_CLUB} bis`);
  await page.getByTestId('btn-sauver-structure').click();
  await attendreCopie(hote, (c) => c.club_nom === `${NOM_CLUB} bis`);
  await page.context().close();
  // A clean stop lets a write in progress finish: the files are final here.
  await hote.arreter({ conserver: true });
  const precedente = copieSurDisque(hote, 'precedente.json');
  expect(precedente).not.toBeNull();

  // The latest copy cut in its middle, as a write the disk never finished.
  const derniere = join(dossierCopie(hote), 'derniere.json');
  truncateSync(derniere, Math.floor(statSync(derniere).size / 2));
  hote = await demarrerHote({ reprise: hote });
  const neuf = await navigateur.newContext({ viewport: { width: 1280, height: 900 } });
  const neuve = await neuf.newPage();
  await neuve.goto(hote.url);
  await expect
    .poll(() => neuve.getByTestId('avertissement-copie-club').textContent(), { timeout: DELAI_MS })
    .toContain('endommagée');
  expect(await neuve.getByTestId('question-copie-club').textContent()).toContain(
    `« ${String(precedente!.club_nom)} »`,
  );
  await neuve.getByTestId('btn-restaurer-copie-club').click();
  await neuve.getByTestId('ecran-connexion').waitFor({ timeout: DELAI_MS });
  const apres = await lireBase(neuve);
  const sauvegarde = precedente!.sauvegarde as Record<string, unknown[]>;
  // The store adds its index members back to what the copy holds.
  for (const table of TABLES_MODULES) expect(apres.tables[table]).toMatchObject(sauvegarde[table]);
  expect(apres.comptes).toEqual(precedente!.comptes);
  expect(apres.journal.slice(0, -1)).toEqual(precedente!.journal);
  await neuf.close();
}, 180000);

it('une copie d’un format plus récent est refusée en français et ne remplace rien', async () => {
  await hote.arreter({ conserver: true });
  // The whole copy left by the test above, as a later version would write it.
  const copie = copieSurDisque(hote) ?? copieSurDisque(hote, 'precedente.json');
  expect(copie).not.toBeNull();
  writeFileSync(
    join(dossierCopie(hote), 'derniere.json'),
    JSON.stringify({ ...copie, format: 99 }),
  );
  hote = await demarrerHote({ reprise: hote });
  const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await contexte.newPage();
  await page.goto(hote.url);
  await expect
    .poll(() => page.getByTestId('refus-copie-club').textContent(), { timeout: DELAI_MS })
    .toBe(
      "L'exemplaire du club conservé par l'application a été enregistré par une version plus récente de KALVOR Quorvane : mettez l'application à jour pour le restaurer. Rien n'a été remplacé.",
    );
  expect(await page.getByTestId('btn-restaurer-copie-club').count()).toBe(0);
  await page.getByTestId('btn-ignorer-copie-club').click();
  await page.getByTestId('champ-identifiant').waitFor();
  const base = await lireBase(page);
  expect(base.comptes).toEqual([]);
  expect(base.journal).toEqual([]);
  await contexte.close();
}, 180000);
