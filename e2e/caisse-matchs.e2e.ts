// Figures a coach relies on, in a real Chromium against the real host: a new
// match is a fixture to be played, not a victory, and the cash box tells
// receipts from spending on the module, its state document and home.
import { execFileSync } from 'node:child_process';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { enregistrerPdfDuVisualiseur, ouvrirModule, ouvrirPageProprietaire } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

let hote: HoteLance;
let navigateur: Browser;
let page: Page;

beforeAll(async () => {
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
}, 120000);

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

const sonder = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 20_000, interval: 100 });

/** The value of the KPI card with this label. */
const kpi = (libelle: string) =>
  page
    .locator('.kalvor-kpi')
    .filter({ has: page.locator('.kalvor-kpi-libelle', { hasText: new RegExp(`^${libelle}$`) }) })
    .locator('.kalvor-kpi-valeur');

const sansEspaces = (t: string | null) => (t ?? '').replace(/\s+/g, ' ');

async function operation(
  contributeur: string,
  rubrique: string,
  mode: string,
  montant: string,
): Promise<void> {
  await page.getByTestId('ajouter-module5').click();
  await page.getByTestId('champ-contributeur_poste').fill(contributeur);
  await page.getByTestId('champ-rubrique_club').selectOption(rubrique);
  await page.getByTestId('champ-mode_collecte').selectOption(mode);
  await page.getByTestId('champ-montant_attendu').fill(montant);
  await page.getByTestId('champ-montant_verse').fill(montant);
  await page.getByTestId('bouton-enregistrer').click();
  await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
    'Enregistrement créé avec succès.',
  );
}

describe('chiffres du club', () => {
  it('saves a new match as to be played, with no score and no victory', async () => {
    await ouvrirModule(page, 'module2');
    await page.getByTestId('ajouter-module2').click();
    expect(await page.getByTestId('champ-statut').inputValue()).toBe('À disputer');
    await page.getByTestId('champ-adversaire_nom').fill('AS Mfoa');
    await page.getByTestId('champ-terrain_lieu').fill('Stade Marchand');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
      'Enregistrement créé avec succès.',
    );
    const ligne = page.getByTestId('liste-module2').locator('tbody tr[data-id]').first();
    await sonder(() => ligne.textContent()).toContain('AS Mfoa');
    expect(await ligne.textContent()).not.toMatch(/\b0\b/);
    await sonder(() => kpi('Matchs \\(Victoire\\)').textContent()).toBe('0');
  });

  it('counts spending and gifts in kind apart from cash received, everywhere', async () => {
    await ouvrirModule(page, 'module5');
    await operation('Engagement Mfoa', 'Engagement tournoi', 'Espèces main propre', '50000');
    await operation('Pharmacie du marché', 'Achat ballons / pharmacie', 'Mobile Money', '12000');
    await operation('Ancien Moukala', 'Don Parrain / Ancien', 'Don en nature valorisé', '40000');
    await sonder(async () => sansEspaces(await kpi('Total encaissé').textContent())).toBe(
      '50 000 FCFA',
    );
    expect(sansEspaces(await kpi('Dépenses').textContent())).toBe('12 000 FCFA');
    expect(sansEspaces(await kpi('Solde de caisse').textContent())).toBe('38 000 FCFA');

    // The cash state document heads its table with the same three figures.
    await page.getByTestId('apercu-module5').click();
    const pdf = await enregistrerPdfDuVisualiseur(page, hote.dossierDocuments, /\.pdf$/);
    const texte = sansEspaces(execFileSync('pdftotext', [pdf, '-']).toString());
    expect(texte).toContain(
      'Total encaissé : 50 000 FCFA · Dépenses : 12 000 FCFA · Solde de caisse : 38 000 FCFA',
    );
    await page.getByTestId('fermer-apercu').click();

    // Home's summary carries them too.
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    const caisse = page.locator('[role=dialog] tr', { hasText: 'Cotisations, Parrains & Caisse' });
    await sonder(async () => sansEspaces(await caisse.first().textContent())).toContain(
      'Solde de caisse : 38 000 FCFA',
    );
    expect(sansEspaces(await caisse.first().textContent())).toContain('Dépenses : 12 000 FCFA');
    await page.getByTestId('fermer-apercu').click();
  });

  it('reads the journal in local time, with records named by module and reference', async () => {
    await page.getByTestId('nav-journal').click();
    const table = page.getByTestId('table-journal');
    await table.waitFor();
    const entete = await table.locator('thead th').first().textContent();
    expect(entete).toMatch(/^Date et heure \(.*UTC[+-]\d{2}:\d{2}\)$/);
    const ligneMatch = table.locator('tbody tr', { hasText: 'AS Mfoa' }).first();
    await sonder(() => ligneMatch.textContent()).toMatch(/Match MAT-\d{4}-\d{4} — AS Mfoa/);
    // The time as the coach's clock shows it, the stored target kept on demand.
    const cellules = await ligneMatch.locator('td').allTextContents();
    expect(cellules[0]).toMatch(/^\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}:\d{2}$/);
    expect(await ligneMatch.locator('td').nth(3).getAttribute('title')).toMatch(
      /^matchs_tournois_foot:[0-9a-f-]{36}$/,
    );
    await page.getByTestId('btn-verifier-journal').click();
    await sonder(() => page.getByTestId('resultat-journal').textContent()).toMatch(
      /^Chaîne SHA-256 intacte \(\d+ entrées\)\.$/,
    );
  });
});
