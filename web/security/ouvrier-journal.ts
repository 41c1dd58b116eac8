// Worker that checks one stretch of the journal chain: it reads the store
// itself and hashes off the page's thread, so a check of 100,000 entries
// never holds input or painting. It answers one message with the stretch's
// result or the error text.
import type { BornesJournal } from '../core';
import { verifierTroncon } from './journal-ecran';

self.onmessage = async (
  evenement: MessageEvent<{ bornes?: BornesJournal; taillePage?: number }>,
) => {
  try {
    // Nothing to paint here: the slices run back to back. The link into the
    // stretch's first entry is checked by the page, which knows the one before.
    const troncon = await verifierTroncon(evenement.data?.bornes ?? {}, undefined, {
      taillePage: evenement.data?.taillePage,
      ceder: () => Promise.resolve(),
    });
    self.postMessage({ ok: true, troncon });
  } catch (erreur) {
    self.postMessage({
      ok: false,
      message: erreur instanceof Error ? erreur.message : String(erreur),
    });
  }
};
