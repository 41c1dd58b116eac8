// The hash chain of the audit journal: how an entry's text is chained to its
// predecessor and how a whole journal is checked. Pure functions, no storage.
import { empreinteSha256Synchrone } from './identifiants';

export const HASH_INITIAL = '0'.repeat(64);

/**
 * How an entry's fields are joined before hashing. Version 1 (entries with
 * no `version_chaine`) joins them with "|", so text moved across a "|" from
 * one field to the next keeps the digest; version 2 writes each field's
 * length before it. Entries keep the version they were written with.
 */
export const VERSION_CHAINE = 2;

export interface ContenuEntreeJournal {
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  version_chaine?: number;
}

export interface EntreeJournalChainee extends ContenuEntreeJournal {
  hash_courant: string;
}

export interface ResultatVerificationJournal {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
  /** When the broken entry was written, where it can still be read. */
  anomalieHorodatage?: string;
  /**
   * The chain holds but ends short of the last entry known to be written
   * ("tronque"), or that entry no longer has its digest ("reecrit").
   */
  fin?: 'tronque' | 'reecrit';
  sceauHorodatage?: string;
}

/** The prefix of a version 2 chained text. */
export const PREFIXE_CHAINE_V2 = 'v2';

export function texteChaine(e: ContenuEntreeJournal): string {
  const champs = [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details];
  if (e.version_chaine !== VERSION_CHAINE) return champs.join('|');
  // Lengths in UTF-16 units, as the fields are held; a field read as its
  // stored text (null and undefined as '', as the join writes them).
  let texte = PREFIXE_CHAINE_V2;
  for (const champ of champs) {
    const t = typeof champ === 'string' ? champ : champ == null ? '' : String(champ);
    texte += `|${t.length}:${t}`;
  }
  return texte;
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
