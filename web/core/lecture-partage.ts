// One consistent read of everything other devices receive: the module
// records (training records left out), accounts, the organisation identity,
// invitations and tombstones, all inside one read transaction so a write
// landing meanwhile is either wholly in it or wholly out.
import { lireStructureStockee } from './structure-stockage';
import { db as baseParDefaut, type BaseKalvor, type Compte, type Fiche } from './base';
import { catalogueModules } from './catalogue';
import { CLE_INVITATIONS } from './boite-reception';
import { lireListeTombstones, type Tombstone } from './tombstones';

export interface DonneesPartagees {
  structure: unknown;
  comptes: Compte[];
  invitations: unknown[];
  tables: Record<string, Fiche[]>;
  tombstones: Tombstone[];
}

/**
 * `tables` limits which module tables are read (all of them by default), for
 * a caller that keeps the others from an earlier read it knows is current.
 */
export function lireDonneesPartagees(
  base: BaseKalvor = baseParDefaut,
  options: { tables?: readonly string[] } = {},
): Promise<DonneesPartagees> {
  const modules = catalogueModules.filter(
    (m) => !options.tables || options.tables.includes(m.table),
  );
  const tables = modules.map((m) => base.tableFiches(m.table));
  return base.transaction('r', [...tables, base.comptes, base.parametres, base.meta], async () => {
    const parTable: Record<string, Fiche[]> = {};
    for (const module of modules) {
      const fiches = await base.tableFiches(module.table).toArray();
      parTable[module.table] = fiches.filter((f) => f.est_formation !== true);
    }
    const invitations = (await base.meta.get(CLE_INVITATIONS))?.valeur;
    return {
      structure: await lireStructureStockee(base),
      comptes: await base.comptes.toArray(),
      invitations: Array.isArray(invitations) ? invitations : [],
      tables: parTable,
      tombstones: await lireListeTombstones(base),
    };
  });
}
