// Looking modules up in the catalogue and applying their definitions to
// records: computed fields, the store's table definition, the KPIs.
import { catalogueModules, TABLES_MODULES } from './catalogue-modules';
import type { DefinitionChamp, DefinitionModule } from './catalogue-types';

export { catalogueModules, TABLES_MODULES };

export function moduleParId(id: string): DefinitionModule | undefined {
  return catalogueModules.find((m) => m.id === id);
}

export function moduleParTable(table: string): DefinitionModule | undefined {
  return catalogueModules.find((m) => m.table === table);
}

export function estTableModule(table: string): boolean {
  return TABLES_MODULES.includes(table);
}

/** The module's single field of type "statut". */
export function champStatut(module: DefinitionModule): DefinitionChamp {
  const champ = module.champs.find((c) => c.type === 'statut');
  if (!champ) throw new Error(`Le module ${module.id} n'a pas de champ de statut.`);
  return champ;
}

export function champParCle(module: DefinitionModule, cle: string): DefinitionChamp | undefined {
  return module.champs.find((c) => c.cle === cle);
}

/** Fills every computed field from the record's other values. */
export function appliquerCalculs<T extends Record<string, unknown>>(
  module: DefinitionModule,
  valeurs: T,
): T {
  const resultat: Record<string, unknown> = { ...valeurs };
  for (const champ of module.champs) {
    if (champ.type === 'calcule' && champ.calcule) resultat[champ.cle] = champ.calcule(resultat);
  }
  return resultat as T;
}

/** Definition string of a module table: envelope indexes then the first four list columns. */
export function definitionTableModule(module: DefinitionModule): string {
  const cles = ['id', 'cree_le', 'est_exemple', 'est_formation'];
  for (const cle of module.colonnes.slice(0, 4)) {
    if (cle && !cles.includes(cle)) cles.push(cle);
  }
  return cles.join(', ');
}

export interface ValeurIndicateur {
  libelle: string;
  estMontant: boolean;
  valeur: number;
}

/**
 * The module's KPIs over the given records, in definition order. Examples
 * are left out, unless the examples are all there is to show.
 */
export function calculerIndicateurs(
  module: DefinitionModule,
  fiches: readonly Record<string, unknown>[],
): ValeurIndicateur[] {
  const reelles = fiches.filter((f) => f.est_exemple !== true);
  const base = reelles.length === 0 ? fiches : reelles;
  return module.indicateurs.map((k) => ({
    libelle: k.libelle,
    estMontant: k.estMontant,
    valeur: k.formule(base),
  }));
}
