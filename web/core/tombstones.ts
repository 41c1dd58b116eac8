// Deletions remembered for synchronisation: one list under a meta key, in
// insertion order, keyed by "table|id", bounded so it never grows forever.
import { db as baseParDefaut, type BaseKalvor } from './base';

export const CLE_TOMBSTONES = 'tombstones_sync';
export const MAX_TOMBSTONES = 2000;

export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
  [membre: string]: unknown;
}

export function cleTombstone(t: { table: string; id: string }): string {
  return `${t.table}|${t.id}`;
}

/** Keeps well-formed entries only (objects with text table and id); other members stay. */
export function normaliserTombstones(valeur: unknown): Tombstone[] {
  if (!Array.isArray(valeur)) return [];
  const liste: Tombstone[] = [];
  for (const t of valeur) {
    if (!t || typeof t !== 'object' || Array.isArray(t)) continue;
    const brut = t as Record<string, unknown>;
    if (typeof brut.table !== 'string' || typeof brut.id !== 'string') continue;
    liste.push({
      ...brut,
      table: brut.table,
      id: brut.id,
      deleted_at: typeof brut.deleted_at === 'string' ? brut.deleted_at : '',
      deleted_by: typeof brut.deleted_by === 'string' ? brut.deleted_by : '',
    });
  }
  return liste;
}

/**
 * Merges in order: a key already present keeps its place and takes the new
 * value, a new key goes to the end; only the most recent entries are kept.
 */
export function fusionnerListes(
  existants: readonly Tombstone[],
  entrants: readonly Tombstone[],
): Tombstone[] {
  const parCle = new Map<string, Tombstone>();
  for (const t of existants) parCle.set(cleTombstone(t), t);
  for (const t of entrants) parCle.set(cleTombstone(t), t);
  const valeurs = [...parCle.values()];
  return valeurs.slice(Math.max(0, valeurs.length - MAX_TOMBSTONES));
}

/** Reads the list inside or outside a transaction that covers `meta`. */
export async function lireListeTombstones(base: BaseKalvor): Promise<Tombstone[]> {
  const entree = await base.meta.get(CLE_TOMBSTONES);
  return normaliserTombstones(entree?.valeur);
}

export function ecrireListeTombstones(base: BaseKalvor, liste: Tombstone[]): Promise<string> {
  return base.meta.put({ cle: CLE_TOMBSTONES, valeur: liste });
}

/** The stored tombstones; empty when the key is missing or not a list. */
export function lireTombstones(base: BaseKalvor = baseParDefaut): Promise<Tombstone[]> {
  return lireListeTombstones(base);
}

/** Merges received tombstones into the stored list and returns the stored result. */
export function fusionnerTombstones(
  tombstones: unknown,
  base: BaseKalvor = baseParDefaut,
): Promise<Tombstone[]> {
  const entrants = normaliserTombstones(tombstones);
  // Read and write in one transaction so a deletion made meanwhile is not lost.
  return base.transaction('rw', base.meta, async () => {
    const liste = fusionnerListes(await lireListeTombstones(base), entrants);
    await ecrireListeTombstones(base, liste);
    return liste;
  });
}
