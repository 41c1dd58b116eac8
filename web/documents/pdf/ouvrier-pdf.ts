// Worker that lays out and writes PDFs: a long list takes the library
// seconds of pure computation, which must not freeze the page meanwhile.
import { ChargeurPdf, rendrePdfSurCeFil } from './rendu-pdf';
import type { OptionsDocument } from '../types';
import { texteErreur } from '../../commun';

interface Requete {
  id: number;
  doc: OptionsDocument;
}

const chargeur = new ChargeurPdf();
const portee = self as unknown as {
  onmessage: ((e: MessageEvent<Requete>) => void) | null;
  postMessage(message: unknown): void;
};

portee.onmessage = (e) => {
  const { id, doc } = e.data;
  // A library that cannot load here is reported apart: the page then renders itself.
  chargeur.charger().then(
    () => rendre(id, doc),
    () => portee.postMessage({ id, ok: false, erreur: '', chargement: true }),
  );
};

function rendre(id: number, doc: OptionsDocument): void {
  rendrePdfSurCeFil(doc, chargeur).then(
    (rendu) => portee.postMessage({ id, ok: true, rendu }),
    (erreur: unknown) =>
      portee.postMessage({
        id,
        ok: false,
        erreur: texteErreur(erreur),
      }),
  );
}
