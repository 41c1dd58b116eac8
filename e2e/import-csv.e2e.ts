// A CSV import of a few hundred rows in a real Chromium against the real host:
// every row becomes its own record with its own journal entry, and the
// journal chain the browser stored still verifies link by link.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { verifierChaine, type EntreeJournalChainee } from '../web/core/journal-chaine';
import { ouvrirModule, ouvrirPageProprietaire } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const NOM_BASE = 'kalvor_com_kalvor_quorvane';
const TABLE = 'materiel_quorvane';
const LIGNES = 250;

let hote: HoteLance;
let navigateur: Browser;

beforeAll(async () => {
  hote = await demarrerHote();
  navigateur = await lancerChromium();
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

async function lireTable<T = Record<string, unknown>>(page: Page, table: string): Promise<T[]> {
  return await page.evaluate(
    ([base, nomTable]) =>
      new Promise<T[]>((ok, ko) => {
        const requete = indexedDB.open(base);
        requete.onerror = () => ko(requete.error);
        requete.onsuccess = () => {
          const lecture = requete.result.transaction(nomTable).objectStore(nomTable).getAll();
          lecture.onsuccess = () => {
            requete.result.close();
            ok(lecture.result as T[]);
          };
          lecture.onerror = () => ko(lecture.error);
        };
      }),
    [NOM_BASE, table] as const,
  );
}

/** The journal in its own order: time, then id. */
async function lireJournal(page: Page): Promise<(EntreeJournalChainee & { id: string })[]> {
  const entrees = await lireTable<EntreeJournalChainee & { id: string }>(page, 'journal');
  return entrees.sort((a, b) =>
    a.horodatage === b.horodatage
      ? a.id.localeCompare(b.id)
      : a.horodatage.localeCompare(b.horodatage),
  );
}

it('importe deux fois un gros fichier : une fiche et une entrée de journal chaînée par ligne', async () => {
  const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
  await ouvrirModule(page, 'module4');
  let csv = '\uFEFFdesignation_lot;quantite_bon_etat\r\n';
  for (let i = 0; i < LIGNES; i += 1) csv += `"Lot ${i}; ballons";${i}\r\n`;
  const importer = async () => {
    await page
      .getByTestId('csv-import-module4')
      .locator('input[type=file]')
      .setInputFiles({ name: 'materiel.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await expect
      .poll(() => page.getByTestId('message-info-module').textContent(), { timeout: 30_000 })
      .toContain(`${LIGNES} ligne(s) importée(s) depuis le fichier CSV.`);
    await page.getByTestId('message-info-module').getByRole('button', { name: 'Fermer' }).click();
  };

  await importer();
  await importer();

  const fiches = await lireTable(page, TABLE);
  expect(fiches).toHaveLength(2 * LIGNES);
  expect(new Set(fiches.map((f) => f.id)).size).toBe(2 * LIGNES);
  expect(new Set(fiches.map((f) => f.op_uuid)).size).toBe(2 * LIGNES);
  expect(new Set(fiches.map((f) => f.code_materiel)).size).toBeGreaterThanOrEqual(LIGNES);
  expect(
    fiches.every(
      (f) =>
        f.version_enregistrement === 1 &&
        f.est_exemple === false &&
        f.est_formation === false &&
        f.cree_le === f.modifie_le,
    ),
  ).toBe(true);
  expect(fiches.filter((f) => f.designation_lot === 'Lot 7; ballons')).toHaveLength(2);

  const journal = await lireJournal(page);
  expect(verifierChaine(journal)).toEqual({ intact: true, total: journal.length });
  const creations = journal.filter((e) => e.action === 'CREATION');
  expect(creations).toHaveLength(2 * LIGNES);
  expect(new Set(creations.map((e) => e.cible))).toEqual(
    new Set(fiches.map((f) => `${TABLE}:${String(f.id)}`)),
  );
  expect(creations.every((e) => e.details === 'version=1' && e.utilisateur === 'capitaine')).toBe(
    true,
  );
  expect(await page.getByTestId('module-module4').textContent()).toContain(
    `${2 * LIGNES} éléments`,
  );
  await page.context().close();
});
