// The viewer for documents assembled outside the module view (home summary,
// team and journal statements): fixed file name, orientation changes re-render
// but are not remembered, and the callers' plain messages.
import { useCallback, useMemo, useState, type ReactElement } from 'react';
import { planPagesPdf, rendrePdfBase64, enregistrerPdf, imprimerDocument } from '../../documents';
import type { OptionsDocument, Orientation, TypeDocument } from '../../documents';
import { genererPdfPour, VisualiseurA4 } from './visualiseur-a4';
import { texteErreur } from '../../commun';

export interface ProprietesVisualiseurDocument {
  /** Builds the document for an orientation (the page metrics change with it). */
  construire: (orientation: Orientation) => OptionsDocument;
  orientationInitiale: Orientation;
  /** File name for an orientation, e.g. nomFichierJournal. */
  nomFichier: (orientation: Orientation) => string;
  surFermer: () => void;
  /** The caller's own messages when the bridge says nothing (training documents, guide). */
  messages?: Partial<MessagesVisualiseur>;
}

export interface MessagesVisualiseur {
  impression: string;
  enregistrement: string;
  ouverture: string;
  echecEnregistrement: string;
  echecImpression: string;
}

const MESSAGES_PAR_DEFAUT: MessagesVisualiseur = {
  impression: 'Impression prête.',
  enregistrement: 'PDF enregistré.',
  ouverture: 'PDF ouvert.',
  echecEnregistrement: "Échec de l'export PDF.",
  echecImpression: 'Impression impossible.',
};

export function VisualiseurDocument(p: ProprietesVisualiseurDocument): ReactElement {
  const [orientation, setOrientation] = useState<Orientation>(p.orientationInitiale);
  const [statut, setStatut] = useState('');
  const { construire } = p;
  const messages = { ...MESSAGES_PAR_DEFAUT, ...p.messages };
  const doc = useMemo(() => construire(orientation), [construire, orientation]);
  const typeDocument: TypeDocument = doc.entetes.length > 0 ? 'liste' : 'fiche';
  const nom = p.nomFichier(orientation);
  const genererPdf = useCallback(() => genererPdfPour(() => rendrePdfBase64(doc)), [doc]);
  const planifierPages = useCallback(() => planPagesPdf(doc), [doc]);
  const enregistrer = async (ouvrirApres: boolean): Promise<void> => {
    try {
      const r = await enregistrerPdf(doc, nom, ouvrirApres);
      const defaut = ouvrirApres ? messages.ouverture : messages.enregistrement;
      setStatut(r.message || (r.ok ? defaut : messages.echecEnregistrement));
    } catch (erreur) {
      setStatut(`Erreur export PDF : ${texteErreur(erreur)}`);
    }
  };
  return (
    <VisualiseurA4
      document={doc}
      typeDocument={typeDocument}
      modeOfficielKalvor={doc.modeOfficielKalvor}
      genererPdf={genererPdf}
      planifierPages={planifierPages}
      nomFichierPdf={nom}
      statutOperation={statut}
      surChangementOrientation={setOrientation}
      surImprimer={async () => {
        try {
          const r = await imprimerDocument(doc);
          setStatut(r.message || (r.ok ? messages.impression : messages.echecImpression));
        } catch (erreur) {
          setStatut(`Erreur impression : ${texteErreur(erreur)}`);
        }
      }}
      surEnregistrerPdf={() => enregistrer(false)}
      surOuvrirExterne={() => enregistrer(true)}
      surFermer={p.surFermer}
    />
  );
}
