// Store operations that span every module table: received tombstones,
// example records and restoring a backup. Tombstones and examples write table
// by table; a restore replaces everything in one transaction.
import { versionLue } from './enveloppe';
import {
  avecMembresIndex,
  db as baseParDefaut,
  TABLE_DISPONIBILITES,
  type BaseKalvor,
  type Fiche,
} from './base';
import { restaurerDisponibilites } from './disponibilites';
import { appliquerCalculs, catalogueModules, estTableModule } from './catalogue';
import type { DefinitionModule } from './catalogue-types';
import { ajouterJournal } from './journal-stockage';
import { ecrireStructureDansTransaction } from './structure-stockage';
import { fusionnerTombstones, normaliserTombstones } from './tombstones';
import { estObjet } from '../commun';

/** Deletes the local records named by received tombstones; returns how many existed. */
export async function appliquerTombstones(
  tombstones: unknown,
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<number> {
  const liste = normaliserTombstones(tombstones);
  if (liste.length === 0) return 0;
  let supprimes = 0;
  for (const [i, t] of liste.entries()) {
    if (!estTableModule(t.table) || t.id === '') continue;
    const fiches = base.tableFiches(t.table);
    const supprime = await base.transaction('rw', fiches, async () => {
      const locale = await fiches.get(t.id);
      if (locale === undefined) return false;
      await fiches.delete(t.id);
      // The tombstone keeps the highest version deleted, so a later write
      // of this record counts on above it.
      const version = Math.max(
        versionLue(locale.version_enregistrement) ?? 0,
        versionLue(t.version_enregistrement) ?? 0,
      );
      if (version > 0) liste[i] = { ...t, version_enregistrement: version };
      return true;
    });
    if (supprime) supprimes++;
  }
  await fusionnerTombstones(liste, base);
  if (supprimes > 0) {
    await ajouterJournal(utilisateur, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${supprimes}`, base);
  }
  return supprimes;
}

export function idExemple(moduleId: string, n: number): string {
  return `ex-${moduleId}-${n}`;
}

/** Creates the missing example records (15 on an empty store); returns how many. */
export async function genererExemples(
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<number> {
  const maintenant = new Date().toISOString();
  let crees = 0;
  for (const module of catalogueModules) {
    const fiches = base.tableFiches(module.table);
    for (let i = 0; i < module.exemples.length; i++) {
      const id = idExemple(module.id, i + 1);
      if ((await fiches.get(id)) !== undefined) continue;
      const fiche: Fiche = appliquerCalculs(module, {
        ...module.exemples[i],
        id,
        op_uuid: `op-${id}`,
        version_enregistrement: 1,
        cree_le: maintenant,
        modifie_le: maintenant,
        est_exemple: true,
        est_formation: false,
      });
      await fiches.put(fiche);
      crees++;
    }
  }
  await ajouterJournal(utilisateur, 'GENERATION_EXEMPLES', 'tous_modules', `nb=${crees}`, base);
  return crees;
}

/** Deletes the records still marked as examples; the user's own records stay. */
export async function effacerExemples(
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<number> {
  let effaces = 0;
  for (const module of catalogueModules) {
    const fiches = base.tableFiches(module.table);
    const ids = (await fiches.toArray()).filter((f) => f.est_exemple === true).map((f) => f.id);
    if (ids.length > 0) await fiches.bulkDelete(ids);
    effaces += ids.length;
  }
  await ajouterJournal(utilisateur, 'EFFACEMENT_EXEMPLES', 'tous_modules', `nb=${effaces}`, base);
  return effaces;
}

export interface ResultatRestauration {
  tablesRestaurees: number;
  lignesRestaurees: number;
  structure?: Record<string, unknown>;
}

function estObjetSimple(valeur: unknown): valeur is Record<string, unknown> {
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur)) return false;
  const prototype: unknown = Object.getPrototypeOf(valeur);
  return prototype === Object.prototype || prototype === null;
}

/**
 * Whether two stored values are the same: members in any order, lists in
 * order. Anything but plain objects, lists and primitives (a date, a typed
 * array) counts as different, so a doubt always leads to a write.
 */
export function memeValeurStockee(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (Array.isArray(a) && Array.isArray(b)) {
    return a.length === b.length && a.every((v, i) => memeValeurStockee(v, b[i]));
  }
  if (!estObjetSimple(a) || !estObjetSimple(b)) return false;
  const membres = Object.keys(a);
  if (membres.length !== Object.keys(b).length) return false;
  return membres.every((m) => Object.hasOwn(b, m) && memeValeurStockee(a[m], b[m]));
}

/**
 * Makes one module table hold exactly the given records, inside the
 * caller's transaction. Deleting records one by one costs over half as much
 * as writing them, and emptying the table far less; so the table is emptied
 * and written whole unless more of its records stay as they are than must
 * go. Then only the records that must go are deleted and only those the
 * store does not already hold as they would be written are put: restoring
 * yesterday's backup over today's club writes the few records that differ.
 */
async function remplacerTable(
  base: BaseKalvor,
  module: DefinitionModule,
  nouvelles: ReadonlyMap<string, Fiche>,
): Promise<void> {
  const t = base.tableFiches(module.table);
  const fiches = [...nouvelles.values()];
  const cles = await t.toCollection().primaryKeys();
  if (cles.some((c) => nouvelles.has(c))) {
    // Read as stored, index members included, against what a write would store.
    const stockees: unknown[] = await t.toCollection().raw().toArray();
    const inchangees = new Set<string>();
    for (const s of stockees) {
      const id = (s as Fiche).id;
      const nouvelle = nouvelles.get(id);
      if (nouvelle && memeValeurStockee(s, avecMembresIndex(module, nouvelle))) inchangees.add(id);
    }
    const parties = cles.filter((c) => !nouvelles.has(c));
    if (inchangees.size > parties.length) {
      if (parties.length > 0) await t.bulkDelete(parties);
      const aEcrire = fiches.filter((f) => !inchangees.has(f.id));
      if (aEcrire.length > 0) await t.bulkPut(aEcrire);
      return;
    }
  }
  await t.clear();
  await t.bulkPut(fiches);
}

/**
 * Replaces each module table present in a decrypted backup, stores its
 * identity and journals the restore, all in one transaction: a store error
 * anywhere leaves every table, the identity and the journal as they were.
 * Teammates' answers the file carries replace the stored ones with it.
 * Accounts, tombstones, invitations and training progress are left alone.
 */
export async function restaurerSauvegarde(
  contenu: unknown,
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<ResultatRestauration> {
  if (!estObjet(contenu)) throw new Error('Le contenu de la sauvegarde est illisible.');
  const remplacements: { module: DefinitionModule; fiches: Map<string, Fiche> }[] = [];
  for (const module of catalogueModules) {
    const brut = contenu[module.table];
    if (!Array.isArray(brut)) continue;
    // A record without a usable key cannot be stored: the file is damaged,
    // and restoring the rest would replace the table with part of it. Of
    // records sharing a key the last is stored, as a write over the same key
    // would, and counted once.
    const parCle = new Map<string, Fiche>();
    for (const f of brut) {
      if (!estObjet(f) || typeof f.id !== 'string' || f.id === '') {
        throw new Error(`Une fiche de la table ${module.table} n'a pas d'identifiant.`);
      }
      parCle.set(f.id, f as Fiche);
    }
    remplacements.push({ module, fiches: parCle });
  }
  const tables = remplacements.length;
  const lignes = remplacements.reduce((n, r) => n + r.fiches.size, 0);
  const structure = estObjet(contenu.structure) ? contenu.structure : undefined;
  const reponses = Array.isArray(contenu[TABLE_DISPONIBILITES])
    ? restaurerDisponibilites(contenu[TABLE_DISPONIBILITES])
    : null;
  const portee = [
    ...remplacements.map((r) => base.tableFiches(r.module.table)),
    base.parametres,
    base.journal,
    base.disponibilites,
  ];
  await base.transaction('rw', portee, async () => {
    for (const { module, fiches } of remplacements) await remplacerTable(base, module, fiches);
    if (reponses) {
      await base.disponibilites.clear();
      await base.disponibilites.bulkPut(reponses);
    }
    if (structure) await ecrireStructureDansTransaction(base, structure);
    await ajouterJournal(
      utilisateur,
      'RESTAURATION_SAUVEGARDE',
      'base_locale',
      `tables=${tables};lignes=${lignes}`,
      base,
    );
  });
  return structure
    ? { tablesRestaurees: tables, lignesRestaurees: lignes, structure }
    : { tablesRestaurees: tables, lignesRestaurees: lignes };
}
