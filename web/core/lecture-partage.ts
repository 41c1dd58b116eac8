// One consistent read of everything other devices receive: the module
// records (training records left out), accounts, the organisation identity,
// invitations and tombstones, all inside one read transaction so a write
// landing meanwhile is either wholly in it or wholly out.
import { lireStructureStockee } from './structure-stockage';
import {
  db as baseParDefaut,
  TABLE_DISPONIBILITES,
  type BaseKalvor,
  type Compte,
  type Fiche,
} from './base';
import { TABLES_MODULES } from './catalogue';
import { CLE_INVITATIONS } from './boite-reception';
import { lireRefusMutations, refusPourSnapshot, type RefusMutation } from './juge';
import { lireListeTombstones, type Tombstone } from './tombstones';

/**
 * The tables the snapshot carries: the modules, then the teammates' answers
 * (which phones read but change only through their own route).
 */
export const TABLES_PARTAGEES: readonly string[] = [...TABLES_MODULES, TABLE_DISPONIBILITES];

export interface DonneesPartagees {
  structure: unknown;
  comptes: Compte[];
  invitations: unknown[];
  tables: Record<string, Fiche[]>;
  tombstones: Tombstone[];
  /** Phones' changes the store set aside, newest last. */
  refus_mutations: RefusMutation[];
}

/**
 * `tables` limits which module tables are read whole (all of them by
 * default), for a caller that keeps the others from an earlier read it knows
 * is current; `cles` adds, for a table, only the records with those keys (a
 * key whose record is gone or in training is simply absent from the list).
 */
export function lireDonneesPartagees(
  base: BaseKalvor = baseParDefaut,
  options: { tables?: readonly string[]; cles?: Readonly<Record<string, readonly string[]>> } = {},
): Promise<DonneesPartagees> {
  const entieres = TABLES_PARTAGEES.filter((t) => !options.tables || options.tables.includes(t));
  const partielles = TABLES_PARTAGEES.filter(
    (t) => !entieres.includes(t) && options.cles?.[t] !== undefined,
  );
  const tables = [...entieres, ...partielles].map((t) => base.tableFiches(t));
  return base.transaction('r', [...tables, base.comptes, base.parametres, base.meta], async () => {
    const parTable: Record<string, Fiche[]> = {};
    const reelles = (fiches: (Fiche | undefined)[]) =>
      fiches.filter((f): f is Fiche => f !== undefined && f.est_formation !== true);
    for (const table of entieres) {
      parTable[table] = reelles(await base.tableFiches(table).toArray());
    }
    for (const table of partielles) {
      parTable[table] = reelles(await base.tableFiches(table).bulkGet([...options.cles![table]]));
    }
    const invitations = (await base.meta.get(CLE_INVITATIONS))?.valeur;
    return {
      structure: await lireStructureStockee(base),
      comptes: await base.comptes.toArray(),
      invitations: Array.isArray(invitations) ? invitations : [],
      tables: parTable,
      tombstones: await lireListeTombstones(base),
      refus_mutations: refusPourSnapshot(await lireRefusMutations(base)),
    };
  });
}
