// Store side of sync packages between two principal devices. An import is
// one transaction over every module table, the tombstones and the journal:
// a failure anywhere keeps nothing, so "invalid file" always means the store
// is as it was. The merge rule itself belongs to the caller.
import { db as baseParDefaut, type BaseKalvor, type Fiche } from './base';
import { catalogueModules, estTableModule } from './catalogue';
import { ajouterJournalDansTransaction } from './journal-stockage';
import { versionCourante, versionLue } from './enveloppe';
import { ACTION_ECRITURE_ECARTEE } from './juge';
import { appliquerTombstones } from './operations-globales';
import { fusionnerDisponibilites, restaurerDisponibilites } from './disponibilites';
import type { Disponibilite } from './base';

const ORIGINE_PAQUET_JOURNAL = 'paquet';
import { supprimerFiches } from './fiches';
import {
  ecrireListeTombstones,
  lireListeTombstones,
  normaliserTombstones,
  type Tombstone,
} from './tombstones';

export interface ContenuPaquet {
  tables: Record<string, Fiche[]>;
  tombstones: Tombstone[];
  /** Teammates' answers, merged answer by answer (the later one kept). */
  disponibilites: Disponibilite[];
}

export interface ResultatFusion<C> {
  ajoutes: Fiche[];
  remplaces: Fiche[];
  conflits: C[];
}

/** A package's deletion of a record changed here after the deleted version: not applied. */
export interface SuppressionEcartee {
  table: string;
  id: string;
  locale: Fiche;
  versionSupprimee: number;
}

export interface ResultatImportPaquet<C> {
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: C[];
  suppressionsEcartees: SuppressionEcartee[];
  /** Answers written (new, or later than the one held). */
  disponibilites: number;
}

function tablesModules(base: BaseKalvor) {
  return catalogueModules.map((m) => base.tableFiches(m.table));
}

/** Records that are not training records, per table in catalogue order, and the tombstones. */
export function lireContenuPaquet(base: BaseKalvor = baseParDefaut): Promise<ContenuPaquet> {
  return base.transaction(
    'r',
    [...tablesModules(base), base.meta, base.disponibilites],
    async () => {
      const tables: Record<string, Fiche[]> = {};
      for (const module of catalogueModules) {
        const fiches = await base.tableFiches(module.table).toArray();
        tables[module.table] = fiches.filter((f) => f.est_formation !== true);
      }
      return {
        tables,
        tombstones: await lireListeTombstones(base),
        disponibilites: await base.disponibilites.toArray(),
      };
    },
  );
}

/**
 * Applies the package's tombstones (journalled as the store does), then merges
 * each module table present as a list with `fusionner` and writes the added
 * and the replaced records exactly as received. All or nothing.
 */
export function importerPaquetDansBase<C extends { table: string; id: string }>(
  paquet: { tables: Record<string, unknown>; tombstones: unknown[]; disponibilites?: unknown },
  fusionner: (
    locaux: Fiche[],
    entrants: Fiche[],
    table: string,
    supprimees: ReadonlyMap<string, number | undefined>,
  ) => ResultatFusion<C>,
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<ResultatImportPaquet<C>> {
  const tablesImport = [...tablesModules(base), base.journal, base.meta, base.disponibilites];
  return base.transaction('rw', tablesImport, async () => {
    // A deletion that names the version it deleted is a write like any
    // other: it does not go over a record changed here since.
    const aAppliquer: Tombstone[] = [];
    const suppressionsEcartees: SuppressionEcartee[] = [];
    for (const t of normaliserTombstones(paquet.tombstones)) {
      const versionSupprimee = versionLue(t.version_enregistrement);
      const locale =
        versionSupprimee !== undefined && estTableModule(t.table)
          ? await base.tableFiches(t.table).get(t.id)
          : undefined;
      if (
        locale &&
        versionSupprimee !== undefined &&
        versionCourante({ stockee: locale }) > versionSupprimee
      ) {
        suppressionsEcartees.push({ table: t.table, id: t.id, locale, versionSupprimee });
        await ajouterJournalDansTransaction(
          base,
          utilisateur,
          ACTION_ECRITURE_ECARTEE,
          `${t.table}:${t.id}`,
          `raison=conflit;source=${ORIGINE_PAQUET_JOURNAL};base=${versionSupprimee};version=${versionCourante({ stockee: locale })};op=suppression`,
        );
        continue;
      }
      aAppliquer.push(t);
    }
    const supprimes =
      aAppliquer.length > 0 ? await appliquerTombstones(aAppliquer, utilisateur, base) : 0;
    let ajoutes = 0;
    let remplaces = 0;
    const conflits: C[] = [];
    const tombstones = await lireListeTombstones(base);
    for (const module of catalogueModules) {
      const entrants = paquet.tables[module.table];
      if (!Array.isArray(entrants)) continue;
      const table = base.tableFiches(module.table);
      const supprimees = new Map<string, number | undefined>();
      for (const t of tombstones) {
        if (t.table === module.table) supprimees.set(t.id, versionLue(t.version_enregistrement));
      }
      const fusion = fusionner(
        await table.toArray(),
        entrants as Fiche[],
        module.table,
        supprimees,
      );
      await table.bulkPut([...fusion.ajoutes, ...fusion.remplaces]);
      ajoutes += fusion.ajoutes.length;
      remplaces += fusion.remplaces.length;
      conflits.push(...fusion.conflits);
    }
    // Each record the package could not lay over the store is journalled.
    for (const c of conflits) {
      await ajouterJournalDansTransaction(
        base,
        utilisateur,
        ACTION_ECRITURE_ECARTEE,
        `${c.table}:${c.id}`,
        `raison=conflit;source=${ORIGINE_PAQUET_JOURNAL}`,
      );
    }
    const disponibilites = await fusionnerDisponibilites(
      base,
      restaurerDisponibilites(paquet.disponibilites),
    );
    return { ajoutes, remplaces, supprimes, conflits, suppressionsEcartees, disponibilites };
  });
}

/**
 * Writes the version chosen for a conflict and journals the choice, together.
 * The record exists again: a tombstone it had is dropped (the user chose it
 * over the deletion).
 */
export function ecrireVersionResolue(
  table: string,
  fiche: Fiche,
  action: string,
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<Fiche> {
  const fiches = base.tableFiches(table);
  return base.transaction('rw', [fiches, base.journal, base.meta], async () => {
    await fiches.put(fiche);
    const tombstones = await lireListeTombstones(base);
    const restants = tombstones.filter((t) => !(t.table === table && t.id === fiche.id));
    if (restants.length !== tombstones.length) await ecrireListeTombstones(base, restants);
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

/** A conflict settled for the deletion: the record is deleted (if it is back) and the choice journalled. */
export async function conserverSuppression(
  table: string,
  id: string,
  action: string,
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<void> {
  const fiches = base.tableFiches(table);
  await base.transaction('rw', [fiches, base.journal, base.meta], async () => {
    if ((await fiches.get(id)) !== undefined) await supprimerFiches(table, [id], utilisateur, base);
    await ajouterJournalDansTransaction(base, utilisateur, action, `${table}:${id}`, 'suppression');
  });
}
