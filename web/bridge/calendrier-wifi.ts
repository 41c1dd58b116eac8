// The team calendar the LAN server serves to phones' calendar apps. The
// host keeps the address's secret; the page learns the path to show.
import { appelerHote } from './appel';
import { lireJsonEnveloppe, objetReponse, texteNonVide } from './reponses';

export interface ResultatCalendrierWifi {
  /** "/calendrier/<secret>.ics", to put after the server's base address. */
  chemin: string;
}

/**
 * Hands the host the calendar text it serves from now on. Only the desktop
 * host serves it: elsewhere there is no address, and the call says so.
 */
export async function majCalendrierWifi(icsTexte: string): Promise<ResultatCalendrierWifi> {
  return await appelerHote<ResultatCalendrierWifi>({
    bureau: {
      commande: 'maj_calendrier_wifi',
      arguments: { icsTexte },
      lire: (r) => ({
        chemin: texteNonVide(objetReponse(lireJsonEnveloppe(r)).chemin, 'chemin'),
      }),
    },
    navigateur: () => {
      throw new Error('Abonnement au calendrier non pris en charge par cet hôte.');
    },
  });
}
