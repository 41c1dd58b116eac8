// What keeps the club when the browser's storage goes: the request for
// persistent storage, and the host's own copy of the club in the program's
// data folder (written after changes settle, offered back to an empty
// store). Only the desktop host keeps a copy; elsewhere there is none.
import { appelerHote } from './appel';
import { hoteBureau, texteErreur } from './detection';
import { estObjet, lireJson, ReponseHoteInvalide } from './reponses';
import type { ResultatSimple } from './resultats';

export const COMMANDE_ECRIRE_COPIE = 'ecrire_copie_club';
export const COMMANDE_LIRE_COPIE = 'lire_copie_club';

export type EtatStockagePersistant = 'accorde' | 'refuse' | 'indisponible';

function gestionnaireStockage(): StorageManager | null {
  try {
    return typeof navigator !== 'undefined' && navigator.storage ? navigator.storage : null;
  } catch {
    return null;
  }
}

/**
 * Asks the browser not to evict this origin's storage under pressure. The
 * browser decides (a site the user engaged with, a bookmark, a granted
 * notification); a refusal is not an error.
 */
export async function demanderStockagePersistant(): Promise<EtatStockagePersistant> {
  const stockage = gestionnaireStockage();
  if (!stockage || typeof stockage.persist !== 'function') return 'indisponible';
  try {
    if (typeof stockage.persisted === 'function' && (await stockage.persisted())) return 'accorde';
    return (await stockage.persist()) ? 'accorde' : 'refuse';
  } catch {
    return 'refuse';
  }
}

/** Whether this origin's storage is persistent, without asking again. */
export async function lireStockagePersistant(): Promise<EtatStockagePersistant> {
  const stockage = gestionnaireStockage();
  if (!stockage || typeof stockage.persisted !== 'function') return 'indisponible';
  try {
    return (await stockage.persisted()) ? 'accorde' : 'refuse';
  } catch {
    return 'refuse';
  }
}

/** Whether a host that keeps copies is here. */
export function copieHotePossible(): boolean {
  return hoteBureau() !== null;
}

/**
 * The host's same-origin command route when it is reached over HTTP: a
 * worker can then hand it the copy without the page's thread.
 */
export function routeCopieHote(): string | null {
  return hoteBureau()?.route ?? null;
}

/** Hands the host the copy's text; a refusal carries the host's French text. */
export async function ecrireCopieClub(contenuJson: string): Promise<ResultatSimple> {
  return await appelerHote<ResultatSimple>({
    bureau: {
      commande: COMMANDE_ECRIRE_COPIE,
      arguments: { contenuJson },
      lire: () => ({ ok: true, message: '' }),
    },
    navigateur: () => ({ ok: false, message: 'Aucun hôte ne garde de copie du club ici.' }),
    echec: (erreur) => ({ ok: false, message: texteErreur(erreur) }),
  });
}

/**
 * The same call from a worker, over the host's HTTP route. The browser adds
 * the session's cookie to this same-origin request, as for the page's calls.
 */
export async function ecrireCopieClubParRoute(
  route: string,
  contenuJson: string,
): Promise<ResultatSimple> {
  const illisible: ResultatSimple = { ok: false, message: "Réponse de l'hôte illisible." };
  let reponse: Response;
  try {
    reponse = await fetch(route, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ commande: COMMANDE_ECRIRE_COPIE, arguments: { contenuJson } }),
    });
  } catch (erreur) {
    return { ok: false, message: `Hôte injoignable : ${texteErreur(erreur)}` };
  }
  let enveloppe: unknown;
  try {
    enveloppe = await reponse.json();
  } catch {
    return illisible;
  }
  if (estObjet(enveloppe) && enveloppe.ok === true) return { ok: true, message: '' };
  const erreur = estObjet(enveloppe) ? enveloppe.erreur : undefined;
  return typeof erreur === 'string' ? { ok: false, message: erreur } : illisible;
}

export interface CopieClubHote {
  /** The copy's text, when the host holds a whole one. */
  contenuJson?: string;
  /** Which copy it is: the latest, or the previous one when the latest is damaged. */
  source?: 'derniere' | 'precedente';
  /** The host's French words on a damaged copy. */
  message?: string;
}

/** What the host keeps; null without a host that keeps copies. */
export async function lireCopieClub(): Promise<CopieClubHote | null> {
  return await appelerHote<CopieClubHote | null>({
    bureau: {
      commande: COMMANDE_LIRE_COPIE,
      lire: (reponse) => {
        const r = lireJson(reponse);
        if (!estObjet(r)) throw new ReponseHoteInvalide('objet attendu');
        const copie: CopieClubHote = {};
        if (r.present === true && typeof r.contenuJson === 'string') {
          copie.contenuJson = r.contenuJson;
          copie.source = r.source === 'precedente' ? 'precedente' : 'derniere';
        }
        if (typeof r.message === 'string' && r.message) copie.message = r.message;
        return copie;
      },
    },
    navigateur: () => null,
    // A host too old to know the command keeps no copy.
    echec: () => null,
  });
}
