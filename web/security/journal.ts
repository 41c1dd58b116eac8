// The audit journal seen from the rest of the interface: append an entry,
// verify the chain. Storage and the in-transaction append live in the core.
import { ajouterJournal, type BaseKalvor, type ResultatVerificationJournal } from '../core';
import { verifierJournalParTranches } from './journal-ecran';

export { ajouterJournal };

/** Walks the whole journal in order, page by page, and reports the first broken entry. */
export function verifierJournal(base?: BaseKalvor): Promise<ResultatVerificationJournal> {
  return verifierJournalParTranches({ base });
}
