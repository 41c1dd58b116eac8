// A PDF's pages drawn by the phone, where the page itself cannot draw them.
import { appelerHote, mobileOffre } from './appel';
import { texteErreur } from './detection';
import { liste, objetReponse } from './reponses';

export interface ResultatPagesPdf {
  ok: boolean;
  pages: unknown[];
  message?: string;
}

export const LARGEUR_MAX_RENDU_PDF_PX = 1200;

export function renduPdfNatifDisponible(): boolean {
  return mobileOffre('renderPdfPages');
}

export async function rendrePagesPdf(
  base64: string,
  largeurMax = LARGEUR_MAX_RENDU_PDF_PX,
): Promise<ResultatPagesPdf> {
  return await appelerHote<ResultatPagesPdf>({
    mobile: {
      methode: 'renderPdfPages',
      arguments: { base64, maxWidth: largeurMax },
      lire: (r) => {
        const pages = liste(objetReponse(r), 'pages');
        return { ok: pages.length > 0, pages };
      },
    },
    navigateur: () => ({
      ok: false,
      pages: [],
      message: 'Rendu PDF natif indisponible hors Android.',
    }),
    echec: (erreur) => ({
      ok: false,
      pages: [],
      message: `Échec rendu PDF natif : ${texteErreur(erreur)}`,
    }),
  });
}
