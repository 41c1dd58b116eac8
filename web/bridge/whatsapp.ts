// Sending a text through WhatsApp: its address opened by the host, or by the
// browser in a new window.
import { appelerHote } from './appel';
import { texteErreur } from './detection';

export interface ResultatWhatsApp {
  ok: boolean;
  url: string;
  message: string;
}

/** No contact is built in: an empty number lets WhatsApp ask whom to send to. */
export const NUMERO_WHATSAPP_DEFAUT = '';
export const ADRESSE_WHATSAPP = 'https://wa.me/';

export function adresseWhatsApp(texte: string, numero: string = NUMERO_WHATSAPP_DEFAUT): string {
  const chiffres = numero.replace(/\D+/g, '') || NUMERO_WHATSAPP_DEFAUT.replace(/\D+/g, '');
  return `${ADRESSE_WHATSAPP}${chiffres}?text=${encodeURIComponent(texte)}`;
}

export const MESSAGE_WHATSAPP_INJOIGNABLE =
  "WhatsApp n'a pas pu s'ouvrir : ni WhatsApp ni un navigateur n'a accepté le lien sur cet ordinateur.";

/** A new browser window on the address; false when the page may not open one. */
function ouvrirFenetreNavigateur(url: string): boolean {
  try {
    // With "noopener" the call answers null even when the window opened, so
    // the handle is taken first and cut from this page right after.
    const fenetre = window.open(url, '_blank');
    if (!fenetre) return false;
    fenetre.opener = null;
    return true;
  } catch {
    return false;
  }
}

export async function ouvrirWhatsApp(
  texte: string,
  numero: string = NUMERO_WHATSAPP_DEFAUT,
): Promise<ResultatWhatsApp> {
  const url = adresseWhatsApp(texte, numero);
  const resultat: ResultatWhatsApp = {
    ok: true,
    url,
    message: "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.",
  };
  return await appelerHote<ResultatWhatsApp>({
    bureau: { commande: 'ouvrir_url_externe', arguments: { url }, lire: () => resultat },
    mobile: { methode: 'openWhatsApp', arguments: { url }, lire: () => resultat },
    navigateur: () => {
      try {
        window.open(url, '_blank', 'noopener,noreferrer');
      } catch {
        // A blocked pop-up leaves the address in the result for the caller to show.
      }
      return resultat;
    },
    // A host whose opener failed leaves the browser's own window. Its raw
    // reason (often an English multi-line report) goes to the console only.
    echec: (erreur, voie) => {
      console.warn(`Ouverture de WhatsApp par l'hôte (${voie}) impossible :`, texteErreur(erreur));
      return ouvrirFenetreNavigateur(url) || voie !== 'bureau'
        ? resultat
        : { ok: false, url, message: MESSAGE_WHATSAPP_INJOIGNABLE };
    },
  });
}
