// The merge rule of sync packages: a record never overwrites a newer local
// one, and the same version changed differently on both sides becomes a
// conflict for the user to settle.
import type { Fiche } from '../core';
import type { ConflitSync, SourceConflit } from '../types';

export type { ConflitSync, SourceConflit };

export interface FusionPaquet {
  ajoutes: Fiche[];
  remplaces: Fiche[];
  conflits: ConflitSync[];
}

/** A record's revision; a missing or unreadable one counts as 1. */
export function versionDe(fiche: Record<string, unknown> | undefined): number {
  const brut = fiche?.version_enregistrement;
  if (brut === undefined || brut === null || brut === '') return 1;
  const n = Number(brut);
  return Number.isFinite(n) ? n : 1;
}

/** Text compared for equal versions: the last write's instant and id do not count, member order does. */
export function texteComparaison(fiche: Record<string, unknown>): string {
  return JSON.stringify({ ...fiche, modifie_le: '', op_uuid: '' });
}

/** How a package is named as the source of a write the store set aside. */
export const ORIGINE_PAQUET = 'Paquet de synchronisation';

/**
 * `supprimees`: the local tombstones of this table, by id, with the deleted
 * version when known. A package record of a deleted id never comes back by
 * itself: at or below the deleted version it is the deleted record and is
 * left out; above it (or with no known version) it was changed elsewhere
 * after, and the user settles it.
 */
export function fusionnerPaquet(
  locaux: readonly Fiche[],
  entrants: readonly Fiche[],
  table: string,
  supprimees: ReadonlyMap<string, number | undefined> = new Map(),
): FusionPaquet {
  const parId = new Map<string, Fiche>(locaux.map((f) => [String(f.id), f]));
  const resultat: FusionPaquet = { ajoutes: [], remplaces: [], conflits: [] };
  for (const entrant of entrants) {
    const id = String(entrant.id);
    const local = parId.get(id);
    if (!local && supprimees.has(id)) {
      const versionSupprimee = supprimees.get(id);
      if (versionSupprimee !== undefined && versionDe(entrant) <= versionSupprimee) continue;
      resultat.conflits.push({
        table,
        id,
        local: { id, version_enregistrement: versionSupprimee ?? 1 },
        distant: entrant,
        source: 'paquet',
        origine: ORIGINE_PAQUET,
        supprimee: 'local',
      });
      continue;
    }
    if (!local) {
      resultat.ajoutes.push(entrant);
      parId.set(id, entrant);
      continue;
    }
    const vEntrant = versionDe(entrant);
    const vLocal = versionDe(local);
    if (vEntrant > vLocal) {
      resultat.remplaces.push(entrant);
      parId.set(id, entrant);
    } else if (vEntrant === vLocal && texteComparaison(entrant) !== texteComparaison(local)) {
      resultat.conflits.push({ table, id, local, distant: entrant, source: 'paquet' });
    }
  }
  return resultat;
}
