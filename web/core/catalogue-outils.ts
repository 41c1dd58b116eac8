// Building blocks shared by the module definitions: default-value makers,
// number reading and the KPI formulas.
import type { DefinitionIndicateur, ValeursFiche } from './catalogue-types';

function deuxChiffres(n: number): string {
  return String(n).padStart(2, '0');
}

/** Today's local date as "JJ/MM/AAAA". */
export function dateDuJour(maintenant: Date = new Date()): string {
  return `${deuxChiffres(maintenant.getDate())}/${deuxChiffres(maintenant.getMonth() + 1)}/${maintenant.getFullYear()}`;
}

/**
 * A record code: prefix, local year, and the last four digits of the epoch
 * milliseconds, so two records opened a millisecond apart differ.
 */
export function codeAuto(prefixe: string, maintenant: Date = new Date()): string {
  const millis = String(maintenant.getTime()).padStart(4, '0').slice(-4);
  return `${prefixe}-${maintenant.getFullYear()}-${millis}`;
}

/** Reads a stored value as a number; missing, empty or non-numeric values count 0. */
export function lireNombre(valeur: unknown): number {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : 0;
  if (typeof valeur === 'string') {
    const texte = valeur.trim();
    if (texte === '') return 0;
    const n = Number(texte);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/** The cancelled status only arrives through imports and peers; it never counts in sums. */
export const STATUT_ANNULE = 'Annulée';

type FormuleIndicateur = DefinitionIndicateur['formule'];

/** A formula tagged with the members it reads, so the store can index them. */
function formule(
  champs: readonly string[],
  calcul: (fiches: readonly ValeursFiche[]) => number,
): FormuleIndicateur {
  return Object.assign(calcul, { champs });
}

export function compterStatut(statut: string): FormuleIndicateur {
  return formule(['statut'], (fiches) => fiches.filter((f) => f.statut === statut).length);
}

export const compterTout: FormuleIndicateur = formule([], (fiches) => fiches.length);

export function sommeHorsAnnulees(cle: string): FormuleIndicateur {
  return formule(['statut', cle], (fiches) =>
    fiches.reduce(
      (total, f) => (f.statut === STATUT_ANNULE ? total : total + lireNombre(f[cle])),
      0,
    ),
  );
}

/** Remaining amount of a cash operation; an over-payment gives 0, never a negative. */
export function calculerResteAPayer(valeurs: ValeursFiche): number {
  return Math.max(0, lireNombre(valeurs.montant_attendu) - lireNombre(valeurs.montant_verse));
}
