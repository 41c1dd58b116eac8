// The audit journal seen from the rest of the interface: append an entry,
// verify the chain. Storage and the in-transaction append live in the core.
import { ajouterJournal, db, lireJournal, type BaseKalvor } from '../core';
import { verifierChaine, type ResultatVerificationJournal } from './journal-chaine';

export { ajouterJournal };

/** Walks the whole journal in order and reports the first broken entry. */
export async function verifierJournal(base: BaseKalvor = db): Promise<ResultatVerificationJournal> {
  return verifierChaine(await lireJournal(base));
}
