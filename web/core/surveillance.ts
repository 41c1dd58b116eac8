// Tells which tables, and which records in them, a committed write touched,
// so that work derived from the store (the shared snapshot) is redone only
// for what changed.
import Dexie from 'dexie';
import { db as baseParDefaut, type BaseKalvor } from './base';

/**
 * The primary keys a write touched in one table, or `null` when it cannot
 * be told key by key (a cleared table, a range deleted, keys that are not
 * text): the whole table must then be taken as changed.
 */
export type ClesModifiees = ReadonlySet<string> | null;

interface NoeudPlage {
  from?: unknown;
  to?: unknown;
  l?: NoeudPlage;
  r?: NoeudPlage;
}

/**
 * The keys of the store's change record for one table's primary key: a
 * balanced tree of key ranges. A range wider than one key, or a key that
 * is not text, gives `null`.
 */
function clesDePlages(racine: unknown): ClesModifiees {
  const cles = new Set<string>();
  const pile: unknown[] = [racine];
  while (pile.length > 0) {
    const noeud = pile.pop();
    if (!noeud || typeof noeud !== 'object') return null;
    const n = noeud as NoeudPlage;
    if ('from' in n) {
      if (typeof n.from !== 'string' || n.from !== n.to) return null;
      cles.add(n.from);
    }
    if (n.l) pile.push(n.l);
    if (n.r) pile.push(n.r);
  }
  return cles;
}

/**
 * Calls `rappel` with the watched tables that a committed transaction
 * changed, each with the keys it touched. Returns the function that stops
 * watching.
 */
export function surveillerTables(
  tables: readonly string[],
  rappel: (modifiees: Map<string, ClesModifiees>) => void,
  base: BaseKalvor = baseParDefaut,
): () => void {
  const surveillees = new Set(tables);
  const prefixe = `idb://${base.name}/`;
  const ecouteur = (parties: Record<string, unknown>) => {
    const modifiees = new Map<string, ClesModifiees>();
    for (const partie of Object.keys(parties)) {
      if (!partie.startsWith(prefixe)) continue;
      const [table, index] = partie.slice(prefixe.length).split('/');
      if (!surveillees.has(table)) continue;
      if (!modifiees.has(table)) modifiees.set(table, null);
      // The part named by the empty index holds the primary keys.
      if (index === '') modifiees.set(table, clesDePlages(parties[partie]));
    }
    if (modifiees.size > 0) rappel(modifiees);
  };
  Dexie.on('storagemutated', ecouteur);
  return () => Dexie.on.storagemutated.unsubscribe(ecouteur);
}
