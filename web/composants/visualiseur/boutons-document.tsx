// "Aperçu & PDF A4" and "Imprimer" for a statement assembled by a screen (team
// access, audit journal): the preview opens the viewer, printing goes straight
// to the printer in the statement's own orientation.
import { useCallback, useState, type ReactElement } from 'react';
import { imprimerDocument, type OptionsDocument, type Orientation } from '../../documents';
import { VisualiseurDocument } from './visualiseur-document';
import { texteErreur } from '../../commun';

export function BoutonsDocument(p: {
  /** Test ids are "btn-pdf-<suffixe>" and "btn-imprimer-<suffixe>". */
  suffixe: string;
  construire: (orientation: Orientation) => OptionsDocument;
  orientation: Orientation;
  nomFichier: (orientation: Orientation) => string;
  desactive?: boolean;
  surMessage: (message: string) => void;
}): ReactElement {
  const [apercu, setApercu] = useState(false);
  const fermer = useCallback(() => setApercu(false), []);
  const { construire, orientation, surMessage } = p;
  const imprimer = async (): Promise<void> => {
    try {
      const r = await imprimerDocument(construire(orientation));
      surMessage(r.message || 'Impression prête.');
    } catch (erreur) {
      surMessage(`Erreur impression : ${texteErreur(erreur)}`);
    }
  };
  return (
    <>
      <button
        type="button"
        className="kalvor-btn"
        data-testid={`btn-pdf-${p.suffixe}`}
        disabled={p.desactive}
        onClick={() => setApercu(true)}
      >
        Aperçu &amp; PDF A4
      </button>
      <button
        type="button"
        className="kalvor-btn"
        data-testid={`btn-imprimer-${p.suffixe}`}
        disabled={p.desactive}
        onClick={() => void imprimer()}
      >
        Imprimer
      </button>
      {apercu && (
        <VisualiseurDocument
          construire={construire}
          orientationInitiale={orientation}
          nomFichier={p.nomFichier}
          surFermer={fermer}
        />
      )}
    </>
  );
}
