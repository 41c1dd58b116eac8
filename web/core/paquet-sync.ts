// Store side of sync packages between two principal devices. An import is
// one transaction over every module table, the tombstones and the journal:
// a failure anywhere keeps nothing, so "invalid file" always means the store
// is as it was. The merge rule itself belongs to the caller.
import { db as baseParDefaut, type BaseKalvor, type Fiche } from './base';
import { catalogueModules } from './catalogue';
import { ajouterJournalDansTransaction } from './journal-stockage';
import { appliquerTombstones } from './operations-globales';
import { lireListeTombstones, type Tombstone } from './tombstones';

export interface ContenuPaquet {
  tables: Record<string, Fiche[]>;
  tombstones: Tombstone[];
}

export interface ResultatFusion<C> {
  ajoutes: Fiche[];
  remplaces: Fiche[];
  conflits: C[];
}

export interface ResultatImportPaquet<C> {
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: C[];
}

function tablesModules(base: BaseKalvor) {
  return catalogueModules.map((m) => base.tableFiches(m.table));
}

/** Records that are not training records, per table in catalogue order, and the tombstones. */
export function lireContenuPaquet(base: BaseKalvor = baseParDefaut): Promise<ContenuPaquet> {
  return base.transaction('r', [...tablesModules(base), base.meta], async () => {
    const tables: Record<string, Fiche[]> = {};
    for (const module of catalogueModules) {
      const fiches = await base.tableFiches(module.table).toArray();
      tables[module.table] = fiches.filter((f) => f.est_formation !== true);
    }
    return { tables, tombstones: await lireListeTombstones(base) };
  });
}

/**
 * Applies the package's tombstones (journalled as the store does), then merges
 * each module table present as a list with `fusionner` and writes the added
 * and the replaced records exactly as received. All or nothing.
 */
export function importerPaquetDansBase<C>(
  paquet: { tables: Record<string, unknown>; tombstones: unknown[] },
  fusionner: (locaux: Fiche[], entrants: Fiche[], table: string) => ResultatFusion<C>,
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<ResultatImportPaquet<C>> {
  return base.transaction('rw', [...tablesModules(base), base.journal, base.meta], async () => {
    const supprimes =
      paquet.tombstones.length > 0
        ? await appliquerTombstones(paquet.tombstones, utilisateur, base)
        : 0;
    let ajoutes = 0;
    let remplaces = 0;
    const conflits: C[] = [];
    for (const module of catalogueModules) {
      const entrants = paquet.tables[module.table];
      if (!Array.isArray(entrants)) continue;
      const table = base.tableFiches(module.table);
      const fusion = fusionner(await table.toArray(), entrants as Fiche[], module.table);
      await table.bulkPut([...fusion.ajoutes, ...fusion.remplaces]);
      ajoutes += fusion.ajoutes.length;
      remplaces += fusion.remplaces.length;
      conflits.push(...fusion.conflits);
    }
    return { ajoutes, remplaces, supprimes, conflits };
  });
}

/** Writes the version chosen for a conflict and journals the choice, together. */
export function ecrireVersionResolue(
  table: string,
  fiche: Fiche,
  action: string,
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<Fiche> {
  const fiches = base.tableFiches(table);
  return base.transaction('rw', [fiches, base.journal], async () => {
    await fiches.put(fiche);
    await ajouterJournalDansTransaction(
      base,
      utilisateur,
      action,
      `${table}:${fiche.id}`,
      `version=${fiche.version_enregistrement}`,
    );
    return fiche;
  });
}
