// The hash chain of the audit journal: how an entry's text is chained to its
// predecessor and how a whole journal is checked. Pure functions, no storage.
import { empreinteSha256Synchrone } from './identifiants';

export const HASH_INITIAL = '0'.repeat(64);

export interface ContenuEntreeJournal {
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
}

export interface EntreeJournalChainee extends ContenuEntreeJournal {
  hash_courant: string;
}

export interface ResultatVerificationJournal {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
}

export function texteChaine(e: ContenuEntreeJournal): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
}

export function hashEntree(e: ContenuEntreeJournal): string {
  return empreinteSha256Synchrone(texteChaine(e));
}

/** Checks entries given in journal order; reports the first broken link or digest. */
export function verifierChaine(
  entrees: readonly EntreeJournalChainee[],
): ResultatVerificationJournal {
  let attendu = HASH_INITIAL;
  for (let i = 0; i < entrees.length; i++) {
    const e = entrees[i];
    if (e.hash_precedent !== attendu || hashEntree(e) !== e.hash_courant) {
      return { intact: false, total: entrees.length, anomalieIndex: i };
    }
    attendu = e.hash_courant;
  }
  return { intact: true, total: entrees.length };
}

/**
 * Entries of the same millisecond would be ordered by their random ids and
 * break the chain, so a new entry is always at least 1 ms after the last.
 */
export function horodatageSuivant(dernier: string | undefined, maintenantMs: number): string {
  const dernierMs = dernier ? Date.parse(dernier) : NaN;
  const ms = Number.isFinite(dernierMs) ? Math.max(maintenantMs, dernierMs + 1) : maintenantMs;
  return new Date(ms).toISOString();
}
