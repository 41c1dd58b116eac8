// Small text helpers shared by every layer.
import { estObjet } from './gardes';

/**
 * The text of a thrown value, for a sentence shown to the user: an Error's
 * message, a host's plain text, or the message member a plugin's rejection
 * carries.
 */
export function texteErreur(erreur: unknown): string {
  if (typeof erreur === 'string') return erreur;
  if (erreur instanceof Error) return erreur.message;
  if (estObjet(erreur) && typeof erreur.message === 'string') return erreur.message;
  return String(erreur);
}

/** A value read as text without its outer blanks; anything but a string is empty. */
export function texteNettoye(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur.trim() : '';
}
