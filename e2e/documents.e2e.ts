// Documents in a real Chromium against the real host: list PDFs in both
// orientations, a cash record sheet with its amount in words and blank paper
// forms, saved into the host's documents folder and read back with poppler;
// the PDF library is fetched only when the first PDF is made.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { enregistrerPdfDuVisualiseur, importerCsv, pdfInfo } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CAPTURES = '/tmp/documents-captures';
const ORGANISME = 'AS Quartier Bacongo';
const PIN = '246810';

let hote: HoteLance;
let navigateur: Browser;
let page: Page;
const requetes: string[] = [];

const pdfTexte = (chemin: string): string =>
  execFileSync('pdftotext', ['-layout', chemin, '-']).toString();

const enregistrerDepuisVisualiseur = (motif: RegExp): Promise<string> =>
  enregistrerPdfDuVisualiseur(page, hote.dossierDocuments, motif);

function csvCaisse(n: number): string {
  const lignes = ['code_operation;date_operation;contributeur_poste;montant_attendu;montant_verse'];
  for (let i = 1; i <= n; i++) {
    const code = `CAI-E2E-${String(i).padStart(2, '0')}`;
    lignes.push(`${code};01/12/2026;Contributeur ${i};100000;${i === 7 ? 75000 : 1000 * i}`);
  }
  return lignes.join('\n');
}

beforeAll(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 900 } });
  page = await contexte.newPage();
  page.on('request', (r) => requetes.push(r.url()));
  await page.goto(hote.url);
  await page.getByTestId('champ-identifiant').fill('capitaine');
  await page.getByTestId('champ-pin').fill(PIN);
  await page.getByTestId('champ-pin-confirmation').fill(PIN);
  await page.getByTestId('bouton-etape-suivante').click();
  await page.getByTestId('champ-structure').fill(ORGANISME);
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('btn-code-secours-note').click();
  await page.getByTestId('nav-module5').click();
  await page.getByTestId('module-module5').waitFor();
  const csv = join(hote.dossierTemporaire, 'caisse.csv');
  writeFileSync(csv, csvCaisse(40));
  await importerCsv(page, 'module5', csv, '40 ligne(s) importée(s)');
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

const bibliothequeDemandee = (): boolean =>
  requetes.some((u) => /\/assets\/(pdfmake|vfs_fonts)-[\w-]+\.js$/.test(u));

describe('module documents', () => {
  it('saves a 40-row list PDF in portrait then landscape, its pages those of the viewer', async () => {
    // Start-up and the module screen never fetch the PDF library; the viewer
    // does, because its sheets are cut where the PDF's layout cuts the pages.
    expect(bibliothequeDemandee()).toBe(false);
    await page.getByTestId('orientation-liste-portrait').click();
    await page.getByTestId('apercu-module5').click();
    const visualiseur = page.getByTestId('visualiseur-a4-interne');
    await visualiseur.waitFor();

    const portrait = await enregistrerDepuisVisualiseur(/module5-portrait-\d+\.pdf$/);
    expect(bibliothequeDemandee()).toBe(true);
    await expect
      .poll(() => page.getByTestId('doc-page-ind').textContent())
      .toBe(`Page 1 sur ${pdfInfo(portrait).pages}`);
    await visualiseur.screenshot({ path: join(CAPTURES, 'visualiseur-liste-portrait.png') });
    // Rendered by the worker, so the page stays responsive on long lists.
    expect(requetes.some((u) => /\/assets\/ouvrier-pdf-[\w-]+\.js$/.test(u))).toBe(true);
    expect(pdfInfo(portrait).taille).toBe('595.28 x 841.89');
    expect(pdfInfo(portrait).pages).toBeGreaterThanOrEqual(2);
    const texte = pdfTexte(portrait);
    expect(texte).toContain('ÉTAT — COTISATIONS, PARRAINS & CAISSE');
    expect(texte).toContain('TOTAL (40)');
    expect(texte).toContain('Page 1 sur');
    expect(texte).toContain(ORGANISME);
    execFileSync('pdftoppm', [
      '-png',
      '-r',
      '60',
      '-f',
      '1',
      '-l',
      '1',
      portrait,
      join(CAPTURES, 'liste-portrait'),
    ]);

    await page.getByTestId('orientation-apercu-landscape').click();
    const paysage = await enregistrerDepuisVisualiseur(/module5-landscape-\d+\.pdf$/);
    await expect
      .poll(() => page.getByTestId('doc-page-ind').textContent())
      .toBe(`Page 1 sur ${pdfInfo(paysage).pages}`);
    expect(pdfInfo(paysage).taille).toBe('841.89 x 595.28');
    expect(pdfTexte(paysage)).toContain('TOTAL (40)');
    expect(pdfTexte(paysage)).toMatch(/A4 Paysage · Page 1 sur \d/);
    // No reader on this machine: the file is saved and the user is told where.
    await page.getByTestId('doc-menu-plus-actions').click();
    await page.getByTestId('apercu-ouvrir-externe').click();
    await expect
      .poll(() => page.getByTestId('barre-doc-inferieure').getByRole('status').textContent(), {
        timeout: 60000,
      })
      .toContain("Aucun programme de cet ordinateur n'a pu l'ouvrir : ouvrez-le depuis le dossier");
    await page.getByTestId('fermer-apercu').click();
    await expect(page.getByTestId('visualiseur-a4-interne').count()).resolves.toBe(0);
    // The choice made in the viewer is remembered for lists.
    expect(await page.getByTestId('orientation-liste-landscape').getAttribute('aria-checked')).toBe(
      'true',
    );
  });

  it('prints the amount in words on a cash record sheet', async () => {
    await page.getByTestId('recherche-module5').fill('CAI-E2E-07');
    await page.getByTestId('liste-module5').getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('fiche-module5').waitFor();
    await page.getByTestId('pdf-module5').click();
    await page.getByTestId('doc-a4-somme-lettres').waitFor();
    await page
      .getByTestId('visualiseur-a4-interne')
      .screenshot({ path: join(CAPTURES, 'visualiseur-fiche.png') });
    const fiche = await enregistrerDepuisVisualiseur(/module5-(portrait|landscape)-\d+\.pdf$/);
    const texte = pdfTexte(fiche).replace(/\s+/g, ' ');
    expect(texte).toContain(
      'Arrêté le présent document à la somme de : Soixante-quinze mille francs CFA.',
    );
    expect(texte).toContain('Réf. : CAI-E2E-07');
    execFileSync('pdftoppm', [
      '-png',
      '-r',
      '60',
      '-f',
      '1',
      '-l',
      '1',
      fiche,
      join(CAPTURES, 'fiche'),
    ]);
    await page.getByTestId('fermer-apercu').click();
    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('recherche-module5').fill('');
  });

  it('applies a column alignment at once to the list and to the sheet in the viewer', async () => {
    const bouton = page.getByTestId('alignement-cellules-module5');
    await bouton.click();
    await expect
      .poll(() => page.getByTestId('align-cible-label').textContent())
      .toMatch(/^Ligne 1 · /);
    await page.getByTestId('entete-contributeur_poste').click();
    expect(await page.getByTestId('align-cible-label').textContent()).toBe(
      'En-tête · Joueur / Parrain / Dépense',
    );
    expect(await page.getByTestId('align-portee-colonne').getAttribute('aria-pressed')).toBe(
      'true',
    );
    await page.getByTestId('align-h-right').click();
    await expect.poll(() => bouton.textContent()).toBe('Alignement (1)');
    const celluleListe = page
      .getByTestId('liste-module5')
      .locator('tbody tr[data-id] td:nth-child(4)')
      .first();
    expect(await celluleListe.evaluate((td) => getComputedStyle(td).textAlign)).toBe('right');
    await bouton.click();
    await page.getByTestId('apercu-module5').click();
    const celluleFeuille = page
      .getByTestId('apercu-feuille-a4')
      .locator('tbody tr td:nth-child(3)')
      .first();
    expect(await celluleFeuille.evaluate((td) => getComputedStyle(td).textAlign)).toBe('right');
    await page.getByTestId('fermer-apercu').click();
    await bouton.click();
    await page.getByTestId('align-reset').click();
    await expect.poll(() => bouton.textContent()).toBe('Alignement');
    await bouton.click();
  });

  it.each([
    ['portrait', 12],
    ['landscape', 10],
  ] as const)('makes a %s blank form with %i numbered rows', async (orientation, lignes) => {
    await page.getByTestId('fiche-vierge-module5').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    await page.getByTestId(`orientation-apercu-${orientation}`).click();
    await expect
      .poll(() => page.getByTestId('apercu-feuille-a4').getAttribute('data-orientation'))
      .toBe(orientation);
    const vierge = await enregistrerDepuisVisualiseur(
      new RegExp(`fiche-vierge-module5-${orientation}-\\d+\\.pdf$`),
    );
    const texte = pdfTexte(vierge);
    expect(texte.match(/\[ ?\]/g)).toHaveLength(lignes);
    const numeros = [...texte.matchAll(/^\s*(\d{1,2})\s+.*\[ ?\]/gm)].map((m) => Number(m[1]));
    expect(numeros).toEqual(Array.from({ length: lignes }, (_, i) => i + 1));
    expect(texte).toContain('FICHE DE SAISIE VIERGE — COTISATIONS, PARRAINS & CAISSE');
    await page.getByTestId('doc-btn-retour').click();
  });
});
