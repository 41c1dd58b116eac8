// The KPI key of a record. Each record of a module whose KPI formulas name
// the members they read stores those members, with its training and example
// flags, in one indexed array member. The KPIs of a table are then computed
// from the index alone: reading and copying 10 000 whole records costs many
// times more than walking their keys.
import type { DefinitionModule, ValeursFiche } from './catalogue-types';

/** The stored, indexed member holding the KPI key (hidden from reads). */
export const CLE_INDICATEURS = 'cle_indicateurs';

export type CleIndicateurs = (string | number)[];

const champsParModule = new WeakMap<DefinitionModule, string[] | null>();

/**
 * Members read by the module's KPI formulas besides `est_exemple`, in a
 * fixed order; null when a formula does not say what it reads.
 */
export function champsIndicateurs(module: DefinitionModule): string[] | null {
  let champs = champsParModule.get(module);
  if (champs === undefined) {
    champs = [];
    for (const k of module.indicateurs) {
      if (!k.formule.champs) {
        champs = null;
        break;
      }
      for (const champ of k.formule.champs) if (!champs.includes(champ)) champs.push(champ);
    }
    champsParModule.set(module, champs);
  }
  return champs;
}

/**
 * A value as the key keeps it. Formulas read a member only as a text compared
 * for equality or as a number through `lireNombre`; texts and finite numbers
 * are kept as they are, anything else (which equals no text and reads as 0)
 * becomes 0, which a key can hold.
 */
function valeurCle(valeur: unknown): string | number {
  if (typeof valeur === 'string') return valeur;
  return typeof valeur === 'number' && Number.isFinite(valeur) ? valeur : 0;
}

/**
 * `[training 0|1, example 0|1, ...members]` for a record of the module, or
 * undefined when the module's KPIs cannot be computed from keys.
 */
export function cleIndicateurs(
  module: DefinitionModule,
  fiche: ValeursFiche,
): CleIndicateurs | undefined {
  const champs = champsIndicateurs(module);
  if (!champs) return undefined;
  return [
    fiche.est_formation === true ? 1 : 0,
    fiche.est_exemple === true ? 1 : 0,
    ...champs.map((c) => valeurCle(fiche[c])),
  ];
}

export function estCleIndicateurs(valeur: unknown): valeur is CleIndicateurs {
  return (
    Array.isArray(valeur) && valeur.every((v) => typeof v === 'string' || typeof v === 'number')
  );
}

export function memesCles(a: unknown, b: CleIndicateurs | undefined): boolean {
  if (b === undefined) return a === undefined;
  return Array.isArray(a) && a.length === b.length && a.every((v, i) => v === b[i]);
}

/**
 * Records standing in for the real ones in a KPI formula: one object per
 * distinct key, repeated as many times as records carry that key.
 */
export function fichesDeCles(
  module: DefinitionModule,
  cles: readonly { cle: CleIndicateurs; nombre: number }[],
): ValeursFiche[] {
  const champs = champsIndicateurs(module) ?? [];
  const fiches: ValeursFiche[] = [];
  for (const { cle, nombre } of cles) {
    const fiche: ValeursFiche = { est_exemple: cle[1] === 1 };
    champs.forEach((c, i) => (fiche[c] = cle[2 + i]));
    for (let n = 0; n < nombre; n += 1) fiches.push(fiche);
  }
  return fiches;
}
