// Training documents in Chromium against the real host: from the press on
// "Enregistrer PDF" to the file written by the host, for a certificate with
// the maker's logo, signature and stamp, and for the user guide, once the PDF
// library is loaded. Figures only; nothing here fails on a time.
import { loadavg } from 'node:os';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { ouvrirPageProprietaire } from '../e2e/fiches-outils';
import { demarrerHote, lancerChromium } from '../e2e/harness';

const REPETITIONS = 5;
const BONNES = [0, 1, 1, 0, 1];
const STATUT_ENREGISTRE =
  "(document.querySelector('[data-testid=barre-doc-inferieure] [role=status]')?.textContent ?? '').includes('Fichier enregistré')";

const mediane = (t: number[]): number => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];

/** Clicks "Enregistrer PDF" in the open viewer and times it until the host reports the file. */
async function chronometrerEnregistrement(page: Page): Promise<number> {
  return await page.evaluate(
    (condition) =>
      new Promise<number>((ok, ko) => {
        const enregistre = new Function(`return (${condition})`) as () => boolean;
        const minuterie = setTimeout(() => ko(new Error('délai dépassé')), 120000);
        const debut = performance.now();
        const observateur = new MutationObserver(() => {
          if (!enregistre()) return;
          observateur.disconnect();
          clearTimeout(minuterie);
          ok(performance.now() - debut);
        });
        observateur.observe(document.body, { childList: true, subtree: true, characterData: true });
        (document.querySelector('[data-testid="apercu-telecharger-pdf"]') as HTMLElement).click();
      }),
    STATUT_ENREGISTRE,
  );
}

async function mesurerDocument(
  page: Page,
  ouvrir: string,
): Promise<{ premier: number; durees: number[] }> {
  const durees: number[] = [];
  let premier = 0;
  for (let i = 0; i <= REPETITIONS; i++) {
    await page.getByTestId(ouvrir).click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    const duree = await chronometrerEnregistrement(page);
    if (i === 0) premier = duree;
    else durees.push(duree);
    await page.getByTestId('fermer-apercu').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });
  }
  return { premier, durees };
}

it('measures the certificate and guide PDFs in Chromium', async () => {
  const hote = await demarrerHote();
  const navigateur = await lancerChromium();
  try {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 800);
    await page.getByTestId('nav-formation').click();
    await page.getByTestId('evaluer-module1').click();
    for (const [i, bonne] of BONNES.entries()) {
      await page
        .getByTestId(`question-q${i + 1}`)
        .getByRole('radio')
        .nth(bonne)
        .check();
    }
    await page.getByTestId('soumettre-quiz-formation').click();
    await page.getByTestId('certificat-module1').waitFor();
    const certificat = await mesurerDocument(page, 'certificat-module1');
    await page.getByTestId('nav-aide').click();
    const guide = await mesurerDocument(page, 'btn-pdf-aide');
    const f = (n: number): string => `${Math.round(n)} ms`;
    console.log(
      [
        `Formation (Chromium + hôte réel, médiane de ${REPETITIONS}, charge machine ${loadavg()[0].toFixed(1)}) :`,
        `  premier certificat (chargement de la bibliothèque PDF et des images inclus) : ${f(certificat.premier)}`,
        `  certificat PDF avec logo, signature et cachet, appui → fichier enregistré : ${f(mediane(certificat.durees))} (cible ≤ 300 ms)`,
        `  guide PDF, appui → fichier enregistré : ${f(mediane(guide.durees))} (cible ≤ 500 ms)`,
      ].join('\n'),
    );
  } finally {
    await navigateur.close();
    await hote.arreter();
  }
});
