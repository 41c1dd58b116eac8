// The audit journal seen from the rest of the interface: append an entry,
// verify the chain. Storage and the in-transaction append live in the core.
import { ajouterJournal, type BaseKalvor, type ResultatVerificationJournal } from '../core';
import { verifierJournalParTranches } from './journal-ecran';
import { completerVerification } from './journal-lisible';
import type { DemandeVerification } from './ouvrier-journal';

export { ajouterJournal };

type ReponseOuvrier =
  { ok: true; resultat: ResultatVerificationJournal } | { ok: false; message: string };

/** The compiled SHA-256 module for the worker's batch digests, when this page can compile it. */
async function moduleEmpreintes(): Promise<WebAssembly.Module | undefined> {
  try {
    const { modulePbkdf2 } = await import('./pbkdf2-wasm');
    return await modulePbkdf2();
  } catch {
    return undefined;
  }
}

/** Runs the check in a worker; rejects when the worker cannot start or run. */
async function verifierDansOuvrier(): Promise<ResultatVerificationJournal> {
  const module = await moduleEmpreintes();
  return new Promise((ok, ko) => {
    const ouvrier = new Worker(new URL('./ouvrier-journal.ts', import.meta.url), {
      type: 'module',
    });
    const finir = () => ouvrier.terminate();
    ouvrier.onmessage = (e: MessageEvent<ReponseOuvrier>) => {
      finir();
      if (e.data.ok) ok(e.data.resultat);
      else ko(new Error(e.data.message));
    };
    ouvrier.onerror = (e) => {
      finir();
      e.preventDefault();
      ko(new Error(e.message || 'Vérification impossible dans un fil séparé.'));
    };
    const demande: DemandeVerification = { module };
    ouvrier.postMessage(demande);
  });
}

/**
 * Walks the whole journal in order, page by page, and reports the first
 * broken entry, or a tail cut off since the last entry the store sealed. The default store is checked in a worker where the page
 * offers one; a given store, or a page without workers, is checked here in
 * slices that give the thread back between them.
 */
export async function verifierJournal(base?: BaseKalvor): Promise<ResultatVerificationJournal> {
  return completerVerification(await verifierChaineEntiere(base), base);
}

async function verifierChaineEntiere(base?: BaseKalvor): Promise<ResultatVerificationJournal> {
  if (base === undefined && typeof Worker !== 'undefined') {
    try {
      return await verifierDansOuvrier();
    } catch {
      // A worker that cannot open the store (or start at all) leaves the check to this thread.
    }
  }
  return verifierJournalParTranches({ base });
}
