// The audit journal seen from the rest of the interface: append an entry,
// verify the chain. Storage and the in-transaction append live in the core.
import {
  ajouterJournal,
  compterJournal,
  coupesJournal,
  type BaseKalvor,
  type BornesJournal,
  type ResultatVerificationJournal,
} from '../core';
import {
  assemblerTroncons,
  verifierJournalParTranches,
  type TronconVerifie,
} from './journal-ecran';

export { ajouterJournal };

type ReponseOuvrier = { ok: true; troncon: TronconVerifie } | { ok: false; message: string };

/**
 * Below this many entries one worker checks the whole journal; above, the
 * journal is cut into stretches checked side by side, one worker each.
 */
export const SEUIL_VERIFICATION_PARALLELE = 20_000;
const OUVRIERS_VERIFICATION_MAX = 4;

/** Checks one stretch in a worker; rejects when the worker cannot start or run. */
function verifierTronconDansOuvrier(bornes: BornesJournal): Promise<TronconVerifie> {
  return new Promise((ok, ko) => {
    const ouvrier = new Worker(new URL('./ouvrier-journal.ts', import.meta.url), {
      type: 'module',
    });
    const finir = () => ouvrier.terminate();
    ouvrier.onmessage = (e: MessageEvent<ReponseOuvrier>) => {
      finir();
      if (e.data.ok) ok(e.data.troncon);
      else ko(new Error(e.data.message));
    };
    ouvrier.onerror = (e) => {
      finir();
      e.preventDefault();
      ko(new Error(e.message || 'Vérification impossible dans un fil séparé.'));
    };
    ouvrier.postMessage({ bornes });
  });
}

/** How many workers share the check: one per core, at most four, one for a short journal. */
function nombreOuvriers(entrees: number): number {
  if (entrees < SEUIL_VERIFICATION_PARALLELE) return 1;
  const coeurs = typeof navigator !== 'undefined' ? navigator.hardwareConcurrency || 1 : 1;
  return Math.max(1, Math.min(OUVRIERS_VERIFICATION_MAX, coeurs));
}

async function verifierDansOuvriers(): Promise<ResultatVerificationJournal> {
  const bornes = await coupesJournal(nombreOuvriers(await compterJournal()));
  const troncons = await Promise.all(bornes.map(verifierTronconDansOuvrier));
  return assemblerTroncons(troncons);
}

/**
 * Walks the whole journal in order, page by page, and reports the first
 * broken entry. The default store is checked in workers where the page
 * offers them (a long journal in stretches side by side); a given store, or
 * a page without workers, is checked here in slices that give the thread
 * back between them.
 */
export async function verifierJournal(base?: BaseKalvor): Promise<ResultatVerificationJournal> {
  if (base === undefined && typeof Worker !== 'undefined') {
    try {
      return await verifierDansOuvriers();
    } catch {
      // A worker that cannot open the store (or start at all) leaves the check to this thread.
    }
  }
  return verifierJournalParTranches({ base });
}
