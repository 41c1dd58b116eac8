// Worker that checks the journal chain: it reads the store itself and hashes
// off the page's thread, so a check of 100,000 entries never holds input or
// painting. It answers one message with the result or the error text.
import { creerVerificateurEmpreintes } from './empreintes-lot';
import { verifierJournalParTranches } from './journal-ecran';
import { texteErreur } from '../commun';

/** Stretches of the journal this worker reads side by side. */
const TRONCONS_OUVRIER = 4;

/** What the page sends: the compiled SHA-256 module when it has one. */
export interface DemandeVerification {
  taillePage?: number;
  module?: WebAssembly.Module;
}

self.onmessage = async (evenement: MessageEvent<DemandeVerification>) => {
  try {
    // Nothing to paint here: the slices run back to back.
    const empreintes = await creerVerificateurEmpreintes(evenement.data?.module);
    const resultat = await verifierJournalParTranches({
      taillePage: evenement.data?.taillePage,
      ceder: () => Promise.resolve(),
      empreintes,
      troncons: TRONCONS_OUVRIER,
    });
    self.postMessage({ ok: true, resultat });
  } catch (erreur) {
    self.postMessage({
      ok: false,
      message: texteErreur(erreur),
    });
  }
};
