// A4 documents at scale, in Chromium against the real host: the PDF of a
// 1,000-row cash list in landscape, the PDF of one record sheet once the
// library is loaded, and opening the viewer on that list to its first painted
// page. Figures only; nothing here fails on a time.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { demarrerHote, lancerChromium } from '../e2e/harness';

const LIGNES = 1_000;
const REPETITIONS = 5;

const mediane = (t: number[]): number => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];

interface Mesure {
  duree: number;
  /** Longest gap between two painted frames meanwhile: how long the page froze. */
  pireImage: number;
}

/** Clicks a control and measures until the predicate holds after a painted frame. */
async function mesurer(page: Page, testId: string, attente: string): Promise<Mesure> {
  return await page.evaluate(
    ([id, condition]) =>
      new Promise<Mesure>((ok, ko) => {
        const verifier = new Function(`return (${condition})`) as () => boolean;
        const debut = performance.now();
        let precedente = debut;
        let pireImage = 0;
        let actif = true;
        const image = (t: number): void => {
          pireImage = Math.max(pireImage, t - precedente);
          precedente = t;
          if (actif) requestAnimationFrame(image);
        };
        requestAnimationFrame(image);
        const minuterie = setTimeout(() => ko(new Error(`délai dépassé : ${condition}`)), 120000);
        const finir = (): void => {
          observateur.disconnect();
          clearTimeout(minuterie);
          requestAnimationFrame(() => {
            actif = false;
            ok({ duree: performance.now() - debut, pireImage });
          });
        };
        const observateur = new MutationObserver(() => {
          if (verifier()) finir();
        });
        observateur.observe(document.body, { childList: true, subtree: true, characterData: true });
        (document.querySelector(`[data-testid="${id}"]`) as HTMLElement).click();
        if (verifier()) finir();
      }),
    [testId, attente] as const,
  );
}

async function chronometrer(page: Page, testId: string, attente: string): Promise<number> {
  return (await mesurer(page, testId, attente)).duree;
}

const STATUT_ENREGISTRE =
  "(document.querySelector('[data-testid=barre-doc-inferieure] [role=status]')?.textContent ?? '').includes('Fichier enregistré')";
const FEUILLE_PEINTE =
  "document.querySelector('[data-testid=apercu-feuille-a4] tbody tr') !== null";

it('measures documents', async () => {
  const hote = await demarrerHote();
  const navigateur = await lancerChromium();
  try {
    const page = await navigateur.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(hote.url);
    await page.getByTestId('champ-identifiant').fill('capitaine');
    await page.getByTestId('champ-pin').fill('246810');
    await page.getByTestId('champ-pin-confirmation').fill('246810');
    await page.getByTestId('bouton-etape-suivante').click();
    await page.getByTestId('bouton-creer-proprietaire').click();
    await page.getByTestId('btn-code-secours-note').click();
    await page.getByTestId('nav-module5').click();
    await page.getByTestId('module-module5').waitFor();
    const lignes = [
      'code_operation;date_operation;contributeur_poste;montant_attendu;montant_verse',
    ];
    for (let i = 1; i <= LIGNES; i++)
      lignes.push(`CAI-B-${i};01/12/2026;Donateur ${i};50000;${i * 10}`);
    const csv = join(hote.dossierTemporaire, 'caisse.csv');
    writeFileSync(csv, lignes.join('\n'));
    await page.getByTestId('csv-import-module5').locator('input[type=file]').setInputFiles(csv);
    await page.getByTestId('btn-confirmer-import-csv').click({ timeout: 600000 });
    await page
      .getByTestId('message-info-module')
      .getByText(`${LIGNES} ligne(s) importée(s)`, { exact: false })
      .waitFor({ timeout: 600000 });
    await page.getByTestId('orientation-liste-landscape').click();

    const ouvertures: number[] = [];
    for (let i = 0; i < REPETITIONS; i++) {
      ouvertures.push(await chronometrer(page, 'apercu-module5', FEUILLE_PEINTE));
      await page.getByTestId('fermer-apercu').click();
    }

    await page.getByTestId('apercu-module5').click();
    const premierPdf = await chronometrer(page, 'apercu-telecharger-pdf', STATUT_ENREGISTRE);
    const listes: number[] = [];
    const gels: number[] = [];
    for (let i = 0; i < REPETITIONS; i++) {
      await page
        .waitForFunction(`!(${STATUT_ENREGISTRE})`, undefined, { timeout: 30000 })
        .catch(() => undefined);
      await page.getByTestId('fermer-apercu').click();
      await page.getByTestId('apercu-module5').click();
      const m = await mesurer(page, 'apercu-telecharger-pdf', STATUT_ENREGISTRE);
      listes.push(m.duree);
      gels.push(m.pireImage);
    }
    await page.getByTestId('fermer-apercu').click();

    await page.getByTestId('liste-module5').getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('fiche-module5').waitFor();
    const fiches: number[] = [];
    for (let i = 0; i < REPETITIONS; i++) {
      await page.getByTestId('pdf-module5').click();
      fiches.push(await chronometrer(page, 'apercu-telecharger-pdf', STATUT_ENREGISTRE));
      await page.getByTestId('fermer-apercu').click();
    }

    const f = (n: number): string => `${Math.round(n)} ms`;
    console.log(
      [
        `Documents (${LIGNES} opérations de caisse, Chromium + hôte réel, médiane de ${REPETITIONS}) :`,
        `  ouverture du visualiseur jusqu'à la première page peinte : ${f(mediane(ouvertures))} (cible ≤ 200 ms)`,
        `  PDF liste paysage, premier (chargement de la bibliothèque inclus) : ${f(premierPdf)}`,
        `  PDF liste paysage, rendu + enregistrement : ${f(mediane(listes))} (cible ≤ 2 000 ms)`,
        `  plus long gel de la page pendant ce rendu : ${f(mediane(gels))}`,
        `  PDF fiche, rendu + enregistrement, bibliothèque chargée : ${f(mediane(fiches))} (cible ≤ 150 ms)`,
      ].join('\n'),
    );
  } finally {
    await navigateur.close();
    await hote.arreter();
  }
});
