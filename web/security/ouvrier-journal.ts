// Worker that checks the journal chain: it reads the store itself and hashes
// off the page's thread, so a check of 100,000 entries never holds input or
// painting. It answers one message with the result or the error text.
import { verifierJournalParTranches } from './journal-ecran';

self.onmessage = async (evenement: MessageEvent<{ taillePage?: number }>) => {
  try {
    // Nothing to paint here: the slices run back to back.
    const resultat = await verifierJournalParTranches({
      taillePage: evenement.data?.taillePage,
      ceder: () => Promise.resolve(),
    });
    self.postMessage({ ok: true, resultat });
  } catch (erreur) {
    self.postMessage({
      ok: false,
      message: erreur instanceof Error ? erreur.message : String(erreur),
    });
  }
};
