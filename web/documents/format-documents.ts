// The formats documents use, plus the one number reading sums need: stored
// amounts may arrive as typed text ("25 000", "12,5") through CSV or peers.
import { aujourdhui, versNombre } from '../format';

export { estChampMontant, formaterMontant, formaterValeurChamp, montantEnLettres } from '../format';

const ESPACES_NOMBRE = /[ \u00a0\u202f]/g;

/** A stored amount as a number; anything unreadable counts 0. */
export function lireNombreMontant(valeur: unknown): number {
  const direct = versNombre(valeur);
  if (direct !== null) return direct;
  if (typeof valeur !== 'string') return 0;
  return versNombre(valeur.replace(ESPACES_NOMBRE, '').replace(',', '.')) ?? 0;
}

export function dateDuJourTexte(): string {
  return aujourdhui();
}
