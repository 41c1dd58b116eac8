// CSV import and export in a real Chromium against the real host: a few
// hundred rows with one journal entry each and a chain that still verifies;
// the spreadsheet round trip (export, edit, save in Windows-1252, import)
// that updates by code through the preview; the preview on a phone; and an
// exported file opened by a real spreadsheet engine, where no cell evaluates.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { verifierChaine, type EntreeJournalChainee } from '../web/core/journal-chaine';
import {
  fichiersSous,
  importerCsv,
  lireTable,
  ouvrirModule,
  ouvrirPageProprietaire,
} from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const TABLE = 'materiel_quorvane';
const LIGNES = 250;
const CAPTURES = '/tmp/import-csv-captures';

let hote: HoteLance;
let navigateur: Browser;

beforeAll(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  hote = await demarrerHote();
  navigateur = await lancerChromium();
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

const sonder = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 30_000, interval: 100 });

/** The journal in its own order: time, then id. */
async function lireJournal(page: Page): Promise<(EntreeJournalChainee & { id: string })[]> {
  const entrees = await lireTable<EntreeJournalChainee & { id: string }>(page, 'journal');
  return entrees.sort((a, b) =>
    a.horodatage === b.horodatage
      ? a.id.localeCompare(b.id)
      : a.horodatage.localeCompare(b.horodatage),
  );
}

it('importe deux fois un gros fichier sans code : une fiche et une entrée de journal chaînée par ligne', async () => {
  const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
  await ouvrirModule(page, 'module4');
  let csv = '\uFEFFdesignation_lot;quantite_bon_etat\r\n';
  for (let i = 0; i < LIGNES; i += 1) csv += `"Lot ${i}; ballons";${i}\r\n`;
  const importer = async () => {
    await importerCsv(
      page,
      'module4',
      { name: 'materiel.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) },
      `${LIGNES} ligne(s) importée(s) depuis le fichier CSV.`,
    );
    await page.getByTestId('message-info-module').getByRole('button', { name: 'Fermer' }).click();
  };

  await importer();
  await importer();

  const fiches = await lireTable(page, TABLE);
  expect(fiches).toHaveLength(2 * LIGNES);
  expect(new Set(fiches.map((f) => f.id)).size).toBe(2 * LIGNES);
  expect(new Set(fiches.map((f) => f.op_uuid)).size).toBe(2 * LIGNES);
  // Codes generated for lines without one never repeat a code already held.
  expect(new Set(fiches.map((f) => f.code_materiel)).size).toBe(2 * LIGNES);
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
  expect(journal.filter((e) => e.action === 'IMPORT_CSV').map((e) => e.details)).toEqual([
    `nouvelles=${LIGNES};mises_a_jour=0;inchangees=0;refusees=0;encodage=utf-8-bom`,
    `nouvelles=${LIGNES};mises_a_jour=0;inchangees=0;refusees=0;encodage=utf-8-bom`,
  ]);
  expect(await page.getByTestId('module-module4').textContent()).toContain(
    `${2 * LIGNES} éléments`,
  );
  await page.context().close();
});

const PIEGE = '=HYPERLINK("http://exemple.invalid";"Cliquez")';
const ENTETE_JOUEURS =
  'Matricule joueur;Date intégration;Nom & surnom terrain;Tél. WhatsApp;Poste principal;Pied fort;N° de maillot;Buts inscrits;Statut;Pointure crampons & quartier';

/** Sixteen players as a coach types them; one name is a formula a teammate planted. */
function effectif(): string {
  const lignes = [ENTETE_JOUEURS];
  for (let i = 1; i <= 16; i += 1) {
    const nom = i === 3 ? `"${PIEGE.replace(/"/g, '""')}"` : `Joueur ${i} « Gaël »`;
    const note = i === 4 ? '-1+2' : i === 5 ? '@SOMME(1;2)' : 'Pointure 42, Moungali';
    lignes.push(
      `JOU-E2E-${String(i).padStart(2, '0')};10/01/2026;${nom};+242 06 555 12 ${String(i).padStart(2, '0')};Défenseur central;Droitier;${i};${i % 4};Titulaire apte;"${note}"`,
    );
  }
  return lignes.join('\r\n');
}

/** Splits a CSV line at the separators outside quotes. */
const cellules = (ligne: string) => ligne.split(/;(?=(?:[^"]*"[^"]*")*[^"]*$)/);

async function exporter(page: Page, moduleId: string): Promise<string> {
  const avant = new Map(fichiersSous(hote.dossierDocuments).map((f) => [f, statSync(f).mtimeMs]));
  await page.getByTestId(`csv-export-${moduleId}`).click();
  await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
    'ligne(s) CSV exportée(s).',
  );
  const nouveaux = fichiersSous(hote.dossierDocuments).filter(
    (f) => f.endsWith('.csv') && avant.get(f) !== statSync(f).mtimeMs,
  );
  expect(nouveaux).toHaveLength(1);
  return nouveaux[0];
}

/** Every cell a spreadsheet engine evaluated, reading the file with formulas on. */
function formulesEvaluees(csv: string): string[] {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-tableur-'));
  try {
    writeFileSync(join(dossier, 'export.csv'), csv);
    // Separator ";", quote '"', UTF-8, from line 1, French, then
    // "evaluate formulas" on: a cell that can run, runs.
    execFileSync(
      'soffice',
      [
        `-env:UserInstallation=file://${join(dossier, 'profil')}`,
        '--headless',
        '--infilter=CSV:59,34,76,1,,1036,false,true,false,false,false,-1,true',
        '--convert-to',
        'fods',
        '--outdir',
        dossier,
        join(dossier, 'export.csv'),
      ],
      { timeout: 120_000, stdio: 'pipe' },
    );
    const feuille = readFileSync(join(dossier, 'export.fods'), 'utf8');
    expect(feuille).toContain('Matricule joueur');
    return [...feuille.matchAll(/table:formula="([^"]*)"/g)].map((m) => m[1]);
  } finally {
    rmSync(dossier, { recursive: true, force: true });
  }
}

it('aller-retour tableur : export, modification, Windows-1252, aperçu puis mise à jour par code', async () => {
  const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
  await ouvrirModule(page, 'module1');
  await importerCsv(
    page,
    'module1',
    { name: 'effectif.csv', mimeType: 'text/csv', buffer: Buffer.from(effectif()) },
    '16 ligne(s) importée(s)',
  );

  const exporte = readFileSync(await exporter(page, 'module1'), 'utf8');
  // A real spreadsheet engine, formulas on: the planted cells stay text.
  expect(formulesEvaluees(exporte)).toEqual([]);
  // The same file without its guards would run them: the check can fail.
  const sansGarde = exporte.replace(/(^|;)"?'/gm, (m) => m.replace("'", ''));
  expect(formulesEvaluees(sansGarde).join(' ')).toContain('HYPERLINK');

  // The coach edits the sheet: one goal count, one new player, bad lines, an
  // extra column; the spreadsheet saves it in Windows-1252, with no BOM.
  const lignes = exporte.replace('\uFEFF', '').split('\r\n');
  const parCode = (code: string) => lignes.findIndex((l) => l.startsWith(code));
  const modifier = (code: string, index: number, valeur: string) => {
    const c = cellules(lignes[parCode(code)]);
    c[index] = valeur;
    return c.join(';');
  };
  const nouvelles = [
    modifier('JOU-E2E-07', 7, '9'),
    modifier('JOU-E2E-07', 0, 'JOU-E2E-17').replace('Joueur 7', 'Zoé Ndinga'),
    modifier('JOU-E2E-07', 0, 'JOU-E2E-18').replace('Défenseur central', 'Gardien'),
    modifier('JOU-E2E-07', 0, 'JOU-E2E-19').replace('Titulaire apte', 'Titulaire'),
    modifier('JOU-E2E-07', 0, 'JOU-E2E-20').replace('10/01/2026', '45/13/2025'),
    modifier('JOU-E2E-07', 0, 'JOU-E2E-21').replace(';7;3;', ';trente et un;3;'),
    modifier('JOU-E2E-07', 0, 'JOU-E2E-22').replace(';7;3;', ';7;1,5;'),
  ];
  lignes[parCode('JOU-E2E-07')] = nouvelles[0];
  const edite = [
    `${lignes[0]};Âge`,
    ...lignes.slice(1).map((l) => `${l};`),
    ...nouvelles.slice(1).map((l) => `${l};21`),
  ].join('\r\n');
  const fichier = {
    name: 'effectif modifié.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(edite, 'latin1'),
  };
  await page.getByTestId('csv-import-module1').locator('input[type=file]').setInputFiles(fichier);

  const apercu = page.getByTestId('apercu-import-csv');
  await apercu.waitFor();
  expect(await page.getByTestId('apercu-csv-encodage').textContent()).toBe(
    'Fichier « effectif modifié.csv » lu en Windows-1252 (encodage détecté).',
  );
  expect(await page.getByTestId('apercu-csv-nouvelles').textContent()).toBe(
    '1 nouvelle(s) fiche(s)',
  );
  expect(await page.getByTestId('apercu-csv-mises-a-jour').textContent()).toBe('1 mise(s) à jour');
  expect(await page.getByTestId('apercu-csv-inchangees').textContent()).toBe('15 inchangée(s)');
  expect(await page.getByTestId('apercu-csv-refusees').textContent()).toBe('5 ligne(s) refusée(s)');
  expect(await page.getByTestId('apercu-csv-colonnes-ignorees').textContent()).toContain('« Âge »');
  const refus = await page.getByTestId('apercu-csv-refus').locator('li').allTextContents();
  expect(refus).toEqual([
    "Ligne 19 (JOU-E2E-18) : « Gardien » n'est pas une option de « Poste principal ».",
    "Ligne 20 (JOU-E2E-19) : « Titulaire » n'est pas un statut de ce module.",
    "Ligne 21 (JOU-E2E-20) : « 45/13/2025 » n'est pas une date possible pour « Date intégration » (le mois doit être compris entre 01 et 12).",
    "Ligne 22 (JOU-E2E-21) : « trente et un » n'est pas un nombre entier (« N° de maillot »).",
    "Ligne 23 (JOU-E2E-22) : « 1,5 » n'est pas un nombre entier (« Buts inscrits »).",
  ]);
  // Nothing is written while the preview shows.
  expect(await lireTable(page, 'joueurs_quorvane')).toHaveLength(16);
  await page.screenshot({ path: join(CAPTURES, 'apercu-1280.png') });

  await page.getByTestId('btn-confirmer-import-csv').click();
  await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
    '2 ligne(s) importée(s) depuis le fichier CSV. 1 fiche(s) ajoutée(s), 1 mise(s) à jour, 15 inchangée(s), 5 ligne(s) refusée(s).',
  );
  await sonder(() => page.getByTestId('compte-module1').textContent()).toBe('17 éléments');
  const joueurs = await lireTable(page, 'joueurs_quorvane');
  expect(joueurs).toHaveLength(17);
  expect(new Set(joueurs.map((j) => j.code_joueur)).size).toBe(17);
  const septieme = joueurs.find((j) => j.code_joueur === 'JOU-E2E-07')!;
  expect([septieme.buts_saison, septieme.version_enregistrement]).toEqual([9, 2]);
  expect(joueurs.find((j) => j.code_joueur === 'JOU-E2E-17')?.nom_surnom).toBe(
    'Zoé Ndinga « Gaël »',
  );
  // What the export guarded comes back as it was stored.
  expect(joueurs.find((j) => j.code_joueur === 'JOU-E2E-03')?.nom_surnom).toBe(PIEGE);
  expect(joueurs.find((j) => j.code_joueur === 'JOU-E2E-04')?.observations).toBe('-1+2');
  expect(joueurs.find((j) => j.code_joueur === 'JOU-E2E-01')?.telephone_joueur).toBe(
    '+242 06 555 12 01',
  );
  expect(await page.getByTestId('liste-module1').textContent()).toContain('Zoé Ndinga');
  const resume = (await lireJournal(page)).filter((e) => e.action === 'IMPORT_CSV');
  expect(resume.map((e) => e.details).at(-1)).toBe(
    'nouvelles=1;mises_a_jour=1;inchangees=15;refusees=5;encodage=windows-1252',
  );
  await page.context().close();
});

it('montre l’aperçu sur un téléphone de 320 px sans débordement', async () => {
  const page = await ouvrirPageProprietaire(navigateur, hote.url, 320, 640);
  await ouvrirModule(page, 'module1');
  await page.getByTestId('btn-outils-mobile').click();
  const csv = [
    ENTETE_JOUEURS,
    'JOU-TEL-01;10/01/2026;Gaël « Le Mur »;+242 06 555 12 34;Gardien de but;Droitier;1;0;Capitaine;',
    'JOU-TEL-02;31/02/2026;Beko;+242 06 555 12 35;Ailier;Gaucher;7;1,5;Titulaire apte;',
  ].join('\r\n');
  await page
    .getByTestId('csv-import-module1')
    .locator('input[type=file]')
    .setInputFiles({ name: 'telephone.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  const apercu = page.getByTestId('apercu-import-csv');
  await apercu.waitFor();
  expect(await page.getByTestId('apercu-csv-refusees').textContent()).toBe('1 ligne(s) refusée(s)');
  expect(await page.getByTestId('apercu-csv-refus').textContent()).toContain(
    'Ligne 3 (JOU-TEL-02)',
  );
  const cadre = (await apercu.boundingBox())!;
  expect(cadre.x).toBeGreaterThanOrEqual(0);
  expect(cadre.x + cadre.width).toBeLessThanOrEqual(320);
  expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(320);
  await page.screenshot({ path: join(CAPTURES, 'apercu-320.png') });
  await page.getByTestId('btn-confirmer-import-csv').click();
  await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
    '1 fiche(s) ajoutée(s)',
  );
  await sonder(() => page.getByTestId('liste-module1').textContent()).toContain('JOU-TEL-01');
  await page.context().close();
});
