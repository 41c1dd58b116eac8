// Printing: the phone's print service takes a PDF, a page prints HTML from a
// hidden frame.
import { appelerHote } from './appel';
import { texteErreur } from './detection';
import type { ResultatSimple } from './resultats';

export const DELAI_AVANT_IMPRESSION_MS = 180;
export const DELAI_RETRAIT_CADRE_MS = 3000;

function imprimerFenetre(): void {
  try {
    window.print();
  } catch {
    // The browser refused to print; nothing more can be done from the page.
  }
}

function imprimerDansCadre(html: string): ResultatSimple {
  try {
    const cadre = document.createElement('iframe');
    cadre.setAttribute('aria-hidden', 'true');
    cadre.tabIndex = -1;
    Object.assign(cadre.style, {
      position: 'fixed',
      right: '0',
      bottom: '0',
      width: '0',
      height: '0',
      border: '0',
      visibility: 'hidden',
    });
    document.body.appendChild(cadre);
    const doc = cadre.contentDocument ?? cadre.contentWindow?.document ?? null;
    if (!doc) {
      cadre.remove();
      imprimerFenetre();
      return { ok: true, message: "Fenêtre d'impression ouverte." };
    }
    doc.open();
    doc.write(html);
    doc.close();
    setTimeout(() => {
      try {
        cadre.contentWindow?.focus();
        cadre.contentWindow?.print();
      } catch {
        imprimerFenetre();
      }
      setTimeout(() => cadre.remove(), DELAI_RETRAIT_CADRE_MS);
    }, DELAI_AVANT_IMPRESSION_MS);
    return { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." };
  } catch {
    imprimerFenetre();
    return { ok: true, message: "Fenêtre d'impression ouverte." };
  }
}

/**
 * Prints through the phone's print service when there is one (it takes a
 * PDF, rendered only then by `rendrePdf`), otherwise prints `html` from a
 * hidden frame.
 */
export async function imprimerPdf(
  rendrePdf: () => Promise<string>,
  html: string,
  titre: string,
  orientation: 'portrait' | 'landscape' = 'portrait',
): Promise<ResultatSimple> {
  const sens = orientation === 'landscape' ? 'Paysage' : 'Portrait';
  return await appelerHote<ResultatSimple>({
    mobile: {
      methode: 'printPdf',
      arguments: async () => ({
        filename: `print-${Date.now()}.pdf`,
        base64: await rendrePdf(),
        jobName: titre,
        orientation,
      }),
      lire: () => ({ ok: true, message: `Service d'impression Android ouvert (${sens}).` }),
    },
    navigateur: () => imprimerDansCadre(html),
    echec: (erreur) => ({
      ok: false,
      message: `Impression Android impossible : ${texteErreur(erreur)}`,
    }),
  });
}
