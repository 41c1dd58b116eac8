// Saving and sharing files: the desktop host writes them under the documents
// folder, the phone through its plugin, a plain browser downloads them.
import { appelerHote } from './appel';
import { texteErreur } from './detection';
import { base64VersOctets, dossierApplication, octetsVersBase64 } from './encodage';
import { objetReponse, texteNonVide, texteOptionnel } from './reponses';
import type { ResultatSimple } from './resultats';
import { systeme } from './systeme';

export interface ResultatFichier {
  ok: boolean;
  chemin?: string;
  message: string;
}

export const DELAI_LIBERATION_URL_MS = 1500;

/**
 * A file's content: Base64 text, or a Blob (a large download), whose bytes
 * stay with the browser until a host that needs them as Base64 asks.
 */
export type ContenuFichier = string | Blob;

async function contenuBase64(contenu: ContenuFichier): Promise<string> {
  if (typeof contenu === 'string') return contenu;
  return octetsVersBase64(new Uint8Array(await contenu.arrayBuffer()));
}

function telechargerDansNavigateur(
  nom: string,
  type: string,
  contenu: ContenuFichier,
): ResultatFichier {
  try {
    // A Blob is downloaded as it is: its bytes never come into the page.
    const blob =
      typeof contenu === 'string'
        ? new Blob([base64VersOctets(contenu)], { type: type || 'application/octet-stream' })
        : contenu;
    const adresse = URL.createObjectURL(blob);
    const lien = document.createElement('a');
    lien.href = adresse;
    lien.download = nom;
    lien.style.display = 'none';
    document.body.appendChild(lien);
    lien.click();
    lien.remove();
    setTimeout(() => URL.revokeObjectURL(adresse), DELAI_LIBERATION_URL_MS);
    return { ok: true, chemin: nom, message: `Fichier « ${nom} » téléchargé.` };
  } catch (erreur) {
    return { ok: false, message: `Échec du téléchargement : ${texteErreur(erreur)}` };
  }
}

/** The folder of a saved file, as the host wrote its path. */
function dossierDe(chemin: string): string {
  const i = Math.max(chemin.lastIndexOf('/'), chemin.lastIndexOf('\\'));
  return i > 0 ? chemin.slice(0, i) : chemin;
}

export function messageLecteurAbsent(chemin: string): string {
  return `Fichier enregistré dans : ${chemin}. Aucun programme de cet ordinateur n'a pu l'ouvrir : ouvrez-le depuis le dossier ${dossierDe(chemin)}.`;
}

/** Opens a file the desktop host saved, with the computer's usual program. */
async function ouvrirFichierBureau(chemin: string): Promise<ResultatSimple> {
  return await appelerHote<ResultatSimple>({
    bureau: {
      commande: 'ouvrir_fichier_local',
      arguments: { chemin },
      lire: () => ({ ok: true, message: '' }),
    },
    navigateur: () => ({ ok: false, message: '' }),
    echec: (erreur) => ({ ok: false, message: texteErreur(erreur) }),
  });
}

/**
 * Opens, in the computer's file manager, the folder of a file the desktop
 * host saved. Elsewhere there is no folder to show: the result says so
 * with an empty message.
 */
export async function ouvrirDossierLocal(chemin: string): Promise<ResultatSimple> {
  return await appelerHote<ResultatSimple>({
    bureau: {
      commande: 'ouvrir_dossier_local',
      arguments: { chemin },
      lire: () => ({ ok: true, message: '' }),
    },
    navigateur: () => ({ ok: false, message: '' }),
    echec: (erreur) => ({ ok: false, message: texteErreur(erreur) }),
  });
}

export async function enregistrerFichierLocal(
  nom: string,
  type: string,
  contenu: ContenuFichier,
  ouvrirApres = false,
): Promise<ResultatFichier> {
  const enregistre = (chemin: string): ResultatFichier => ({
    ok: true,
    chemin,
    message: `Fichier enregistré dans : ${chemin}`,
  });
  return await appelerHote<ResultatFichier>({
    bureau: {
      commande: 'enregistrer_fichier_local',
      // The desktop host saves, then opens in a second call whose failure
      // (no reader for the file) the user hears of; the file stays saved.
      arguments: async () => ({
        dossierApp: dossierApplication,
        nomFichier: nom,
        contenuBase64: await contenuBase64(contenu),
        ouvrirApres: false,
      }),
      lire: (r) => enregistre(texteNonVide(r, 'chemin du fichier')),
      autour: async (appel) => {
        const r = await appel();
        if (!ouvrirApres || !r.ok || !r.chemin) return r;
        const ouvert = await ouvrirFichierBureau(r.chemin);
        return ouvert.ok ? r : { ...r, message: messageLecteurAbsent(r.chemin) };
      },
    },
    mobile: {
      methode: 'saveFile',
      arguments: async () => ({
        filename: nom,
        mimeType: type,
        base64: await contenuBase64(contenu),
        folder: dossierApplication,
        openAfter: ouvrirApres,
      }),
      lire: (r) => enregistre(texteOptionnel(objetReponse(r), 'path') ?? nom),
    },
    navigateur: () => telechargerDansNavigateur(nom, type, contenu),
    echec: (erreur, voie) => ({
      ok: false,
      message: `Échec d'enregistrement ${systeme(voie)} : ${texteErreur(erreur)}`,
    }),
  });
}

export async function partagerFichier(
  nom: string,
  type: string,
  base64: string,
  titre = '',
): Promise<ResultatSimple> {
  return await appelerHote<ResultatSimple>({
    mobile: {
      methode: 'shareFile',
      arguments: {
        filename: nom,
        mimeType: type,
        base64,
        title: titre || nom,
        folder: dossierApplication,
      },
      lire: () => ({ ok: true, message: 'Fenêtre de partage Android ouverte.' }),
    },
    navigateur: async () => {
      const sauve = await enregistrerFichierLocal(nom, type, base64, false);
      if (!sauve.ok) return { ok: false, message: sauve.message };
      return { ok: true, message: `Fichier prêt à partager : ${sauve.chemin || nom}` };
    },
    echec: (erreur) => ({
      ok: false,
      message: `Partage Android impossible : ${texteErreur(erreur)}`,
    }),
  });
}
