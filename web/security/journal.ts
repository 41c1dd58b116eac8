// The audit journal seen from the rest of the interface: append an entry,
// verify the chain. Storage and the in-transaction append live in the core.
import {
  ajouterJournal,
  lireJournal,
  verifierChaine,
  type BaseKalvor,
  type ResultatVerificationJournal,
} from '../core';

export { ajouterJournal };

/** Walks the whole journal in order and reports the first broken entry. */
export async function verifierJournal(base?: BaseKalvor): Promise<ResultatVerificationJournal> {
  return verifierChaine(await lireJournal(base));
}
