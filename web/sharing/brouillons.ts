// The draft queue of a collaborator device: mutations the network could not
// carry yet, oldest first, kept in local storage across sign-outs and
// restarts. Every change re-reads the stored queue and changes only the
// entries it names (by `op_uuid`), so two writers never erase each other's
// drafts: a save that queues a draft while a replay runs keeps it. Stored
// elements this code cannot read are left in place, never dropped.
import type { ValeursFiche } from '../core';

export const CLE_FILE_BROUILLONS = 'kalvor-wifi-offline-queue';
/** Where an unreadable queue text is kept before a new queue is written over it. */
export const CLE_FILE_ILLISIBLE = 'kalvor-wifi-offline-queue-illisible';

/** Guarded browser storage: a failed read gives null, a failed write is ignored. */
export interface StockageCle {
  lire(cle: string): string | null;
  ecrire(cle: string, valeur: string): void;
  retirer(cle: string): void;
}

export interface MutationCollaborateur {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: ValeursFiche;
  id?: string;
  base_version?: number;
  cree_le: string;
  [membre: string]: unknown;
}

export function estMutation(valeur: unknown): valeur is MutationCollaborateur {
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur)) return false;
  const m = valeur as Record<string, unknown>;
  return (
    typeof m.op_uuid === 'string' &&
    m.op_uuid !== '' &&
    typeof m.table === 'string' &&
    (m.type === 'upsert' || m.type === 'delete')
  );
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

/** Queues a draft; an entry with the same `op_uuid` is removed and the new one goes last. */
export function ajouterBrouillon(stockage: StockageCle, mutation: MutationCollaborateur): void {
  modifier(
    stockage,
    (brut) => [
      ...brut.filter((e) => !(estMutation(e) && e.op_uuid === mutation.op_uuid)),
      mutation,
    ],
    true,
  );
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
