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

/** The match status of a fixture not played yet. */
export const STATUT_A_DISPUTER = 'À disputer';

/** Cash motives that are money going out of the box. */
export const RUBRIQUES_DEPENSES = ['Achat ballons / pharmacie', "Collation d'après-match"] as const;

/** A gift in kind is valued on its line but never enters the box. */
export const MODE_EN_NATURE = 'Don en nature valorisé';

const CHAMPS_CAISSE = ['statut', 'rubrique_club', 'mode_collecte'] as const;

type SensCaisse = 'recette' | 'depense' | 'hors-caisse';

/** Where a cash line goes: into the box, out of it, or neither (cancelled, in kind). */
export function sensOperationCaisse(fiche: ValeursFiche): SensCaisse {
  if (fiche.statut === STATUT_ANNULE || fiche.mode_collecte === MODE_EN_NATURE) {
    return 'hors-caisse';
  }
  const rubrique = fiche.rubrique_club;
  return typeof rubrique === 'string' &&
    (RUBRIQUES_DEPENSES as readonly string[]).includes(rubrique)
    ? 'depense'
    : 'recette';
}

function sommeCaisse(sens: SensCaisse, cle: string): FormuleIndicateur {
  return formule([...CHAMPS_CAISSE, cle], (fiches) =>
    fiches.reduce(
      (total, f) => (sensOperationCaisse(f) === sens ? total + lireNombre(f[cle]) : total),
      0,
    ),
  );
}

/** Cash received: paid amounts of the lines that are neither spending nor in kind. */
export const recettesCaisse = sommeCaisse('recette', 'montant_verse');
/** Cash spent: paid amounts of the spending lines. */
export const depensesCaisse = sommeCaisse('depense', 'montant_verse');
/** What is still to collect on receipts; a purchase has nothing to recover. */
export const resteARecouvrer = sommeCaisse('recette', 'reste_a_payer');

export const soldeCaisse: FormuleIndicateur = formule(
  [...CHAMPS_CAISSE, 'montant_verse'],
  (fiches) => recettesCaisse(fiches) - depensesCaisse(fiches),
);

/** Remaining amount of a cash operation; an over-payment gives 0, never a negative. */
export function calculerResteAPayer(valeurs: ValeursFiche): number {
  return Math.max(0, lireNombre(valeurs.montant_attendu) - lireNombre(valeurs.montant_verse));
}
