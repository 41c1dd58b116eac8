// The draft queue of a collaborator device: mutations the network could not
// carry yet, oldest first, kept in local storage across sign-outs and
// restarts. Every change re-reads the stored queue and changes only the
// entries it names (by `op_uuid`), so two writers never erase each other's
// drafts: a save that queues a draft while a replay runs keeps it. Stored
// elements this code cannot read are left in place, never dropped.
// A record has at most one queued upsert: a later save of it takes the
// earlier draft's place and keeps the version the phone last read from the
// server as its base, so the one change it becomes neither conflicts with
// the phone's own earlier edit nor slips past another writer's.
import type { ValeursFiche } from '../../core';
import { estMutation, type MutationCollaborateur } from '../protocole/mutation';

export const CLE_FILE_BROUILLONS = 'kalvor-wifi-offline-queue';
/** Where an unreadable queue text is kept before a new queue is written over it. */
export const CLE_FILE_ILLISIBLE = 'kalvor-wifi-offline-queue-illisible';

/** Guarded browser storage: a failed read gives null, a failed write is ignored. */
export interface StockageCle {
  lire(cle: string): string | null;
  ecrire(cle: string, valeur: string): void;
  retirer(cle: string): void;
}

/** The record an upsert names, "" for a deletion. */
export function idFiche(m: MutationCollaborateur): string {
  return m.type === 'upsert' ? String(m.record?.id ?? '') : '';
}

/** The queued upsert of one record, if any. */
export function brouillonDeFiche(
  file: readonly MutationCollaborateur[],
  table: string,
  id: string,
): MutationCollaborateur | undefined {
  return file.find((m) => m.type === 'upsert' && m.table === table && idFiche(m) === id);
}

/**
 * A new save of a record that already has a queued draft: the new values,
 * on the draft's base (absent when the draft created the record).
 */
export function fusionnerAvecBrouillon(
  enAttente: MutationCollaborateur,
  mutation: MutationCollaborateur,
): MutationCollaborateur {
  if (enAttente.op_uuid === mutation.op_uuid) return mutation;
  const { base_version: _ignoree, ...sansBase } = mutation;
  const absorbes = [
    ...new Set([
      ...(enAttente.ops_absorbes ?? []),
      ...(mutation.ops_absorbes ?? []),
      enAttente.op_uuid,
    ]),
  ];
  return {
    ...sansBase,
    ...(enAttente.base_version !== undefined ? { base_version: enAttente.base_version } : {}),
    ...(mutation.record
      ? {
          record: {
            ...mutation.record,
            version_enregistrement:
              enAttente.base_version !== undefined ? enAttente.base_version + 1 : 1,
          },
        }
      : {}),
    ops_absorbes: absorbes,
  };
}

/** Raw stored elements, or null when the stored text is not a JSON array. */
function lireBrut(stockage: StockageCle): unknown[] | null {
  const texte = stockage.lire(CLE_FILE_BROUILLONS);
  if (texte === null) return [];
  try {
    const valeur: unknown = JSON.parse(texte);
    return Array.isArray(valeur) ? valeur : null;
  } catch {
    return null;
  }
}

/** The queued mutations in order; a missing or unreadable queue reads as empty. */
export function lireFileBrouillons(stockage: StockageCle): MutationCollaborateur[] {
  return (lireBrut(stockage) ?? []).filter(estMutation);
}

/**
 * Re-reads the stored elements, lets `changer` rewrite them, stores the
 * result. An unreadable text is set aside first, so nothing is lost to a
 * write over it.
 */
function modifier(
  stockage: StockageCle,
  changer: (brut: unknown[]) => unknown[],
  ajout = false,
): void {
  let brut = lireBrut(stockage);
  if (brut === null) {
    // Nothing readable to remove from; only a new draft may start a new queue.
    if (!ajout) return;
    const texte = stockage.lire(CLE_FILE_BROUILLONS);
    if (texte !== null) stockage.ecrire(CLE_FILE_ILLISIBLE, texte);
    brut = [];
  }
  const nouveau = changer(brut);
  if (nouveau.length === 0) stockage.retirer(CLE_FILE_BROUILLONS);
  else stockage.ecrire(CLE_FILE_BROUILLONS, JSON.stringify(nouveau));
}

/**
 * Queues a draft. An entry with the same `op_uuid` is removed and the new one
 * goes last; an upsert of a record that already has a queued upsert takes
 * its place, merged (`fusionnerAvecBrouillon`).
 */
export function ajouterBrouillon(stockage: StockageCle, mutation: MutationCollaborateur): void {
  modifier(
    stockage,
    (brut) => {
      const reste = brut.filter((e) => !(estMutation(e) && e.op_uuid === mutation.op_uuid));
      if (mutation.type !== 'upsert') return [...reste, mutation];
      const id = idFiche(mutation);
      const position = reste.findIndex(
        (e) =>
          estMutation(e) && e.type === 'upsert' && e.table === mutation.table && idFiche(e) === id,
      );
      if (position < 0) return [...reste, mutation];
      const fusion = fusionnerAvecBrouillon(reste[position] as MutationCollaborateur, mutation);
      return reste.map((e, i) => (i === position ? fusion : e));
    },
    true,
  );
}

/** Removes the queued entries with these `op_uuid`s (a change that took them over was accepted). */
export function retirerBrouillons(stockage: StockageCle, ops: ReadonlySet<string>): void {
  if (ops.size === 0) return;
  modifier(stockage, (brut) => brut.filter((e) => !(estMutation(e) && ops.has(e.op_uuid))));
}

/**
 * Removes the drafts a replay settled, given as `op_uuid` → the JSON text it
 * sent. A draft replaced meanwhile under the same `op_uuid` differs from what
 * was sent and stays; every other stored element stays in place.
 */
export function retirerBrouillonsRegles(
  stockage: StockageCle,
  envoyes: ReadonlyMap<string, string>,
): void {
  if (envoyes.size === 0) return;
  modifier(stockage, (brut) =>
    brut.filter((e) => !(estMutation(e) && envoyes.get(e.op_uuid) === JSON.stringify(e))),
  );
}

/** Removes every queued upsert of one record (after its conflict was settled). */
export function retirerUpsertsFiche(stockage: StockageCle, table: string, id: string): void {
  modifier(stockage, (brut) =>
    brut.filter(
      (e) =>
        !(
          estMutation(e) &&
          e.type === 'upsert' &&
          e.table === table &&
          String(e.record?.id ?? '') === id
        ),
    ),
  );
}

/**
 * Lays queued drafts over lists received from the server, in queue order:
 * an upsert replaces the record with its id or goes first in the list, a
 * deletion removes the record.
 */
export function poserBrouillons(
  tables: Record<string, ValeursFiche[]>,
  file: readonly MutationCollaborateur[],
): Record<string, ValeursFiche[]> {
  const resultat: Record<string, ValeursFiche[]> = { ...tables };
  for (const m of file) {
    const liste = resultat[m.table];
    if (!liste) continue;
    if (m.type === 'upsert' && m.record) {
      const id = String(m.record.id ?? '');
      const position = liste.findIndex((f) => String(f.id) === id);
      resultat[m.table] =
        position >= 0
          ? liste.map((f, i) => (i === position ? (m.record as ValeursFiche) : f))
          : [m.record, ...liste];
    } else if (m.type === 'delete') {
      resultat[m.table] = liste.filter((f) => String(f.id) !== String(m.id ?? ''));
    }
  }
  return resultat;
}
