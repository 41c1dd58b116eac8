// Tells which tables a committed write touched, so that work derived from
// the store (the shared snapshot) is redone only when its sources changed.
import Dexie from 'dexie';
import { db as baseParDefaut, type BaseKalvor } from './base';

/**
 * Calls `rappel` with the names of the watched tables that a committed
 * transaction changed. Returns the function that stops watching.
 */
export function surveillerTables(
  tables: readonly string[],
  rappel: (modifiees: Set<string>) => void,
  base: BaseKalvor = baseParDefaut,
): () => void {
  const surveillees = new Set(tables);
  const prefixe = `idb://${base.name}/`;
  const ecouteur = (parties: Record<string, unknown>) => {
    const modifiees = new Set<string>();
    for (const partie of Object.keys(parties)) {
      if (!partie.startsWith(prefixe)) continue;
      const table = partie.slice(prefixe.length).split('/')[0];
      if (surveillees.has(table)) modifiees.add(table);
    }
    if (modifiees.size > 0) rappel(modifiees);
  };
  Dexie.on('storagemutated', ecouteur);
  return () => Dexie.on.storagemutated.unsubscribe(ecouteur);
}
