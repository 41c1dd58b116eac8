/** The message of a thrown value, for a sentence shown to the user. */
export function texteErreur(erreur: unknown): string {
  return erreur instanceof Error ? erreur.message : String(erreur);
}
