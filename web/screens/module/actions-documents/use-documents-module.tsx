// Opens module documents in the viewer and runs their actions: the document
// is rebuilt from the current rows, orientation and layout on every render.
import {
  useCallback,
  useEffect,
  useMemo,
  useState,
  useSyncExternalStore,
  type ReactElement,
} from 'react';
import { ouvrirWhatsApp } from '../../../bridge';
import { genererPdfPour, useSession, VisualiseurA4 } from '../../../composants';
import { useAlignementModule } from '../alignement/use-alignement';
import {
  completerDocumentMatch,
  construireDocumentModule,
  nomFichierModule,
  nomFichierVierge,
  nomPartageModule,
  nomPartageVierge,
  planPagesPdf,
  rendrePdfBase64,
  ecrireOrientation,
  lireOrientation,
  type GenreOrientation,
  MESSAGE_WHATSAPP_FICHE,
  recapitulatifFiche,
  enregistrerPdf,
  imprimerDocument,
} from '../../../documents';
import type {
  FicheSource,
  ModuleSource,
  OptionsDocument,
  Orientation,
  TypeDocument,
} from '../../../documents';
import { etatDocumentsModule, type DemandeDocument } from './etat-documents';
import { erreurExport, erreurImpression, messageExport, messageImpression } from './messages';

function aUnSchemaTactique(module: ModuleSource): boolean {
  return module.champs.some((c) => c.cle === 'schema_tactique');
}

export function genreDe(type: TypeDocument): GenreOrientation {
  return type === 'fiche' ? 'fiche' : type === 'vierge' ? 'vierge' : 'liste';
}

export interface ActionsDocuments {
  ouvrir(demande: DemandeDocument): void;
  /** Prints at once without the viewer and shows the message on the module's line. */
  imprimer(demande: DemandeDocument): Promise<void>;
  /** Opens WhatsApp with the record summary and shows the message. */
  partagerWhatsApp(fiche: FicheSource): Promise<void>;
  construire(demande: DemandeDocument, orientation: Orientation): OptionsDocument;
}

export function useActionsDocuments(module: ModuleSource): ActionsDocuments {
  const { structure } = useSession();
  const { miseEnPage } = useAlignementModule(module.id);
  const etat = etatDocumentsModule(module.id);

  const construire = useCallback(
    (d: DemandeDocument, o: Orientation): OptionsDocument => {
      const doc = construireDocumentModule({
        module,
        fiches: d.fiches,
        titre: d.titre,
        orientation: o,
        type: d.type,
        structure,
        miseEnPage,
      });
      // A match sheet carries its line-up: the pitch and the two lists.
      const [fiche] = d.fiches;
      return d.type === 'fiche' && d.fiches.length === 1 && fiche && aUnSchemaTactique(module)
        ? completerDocumentMatch(doc, fiche)
        : doc;
    },
    [module, structure, miseEnPage],
  );

  const ouvrir = useCallback((d: DemandeDocument) => etat.ouvrir(d), [etat]);

  const imprimer = useCallback(
    async (d: DemandeDocument): Promise<void> => {
      const o = lireOrientation(genreDe(d.type));
      try {
        etat.afficher(messageImpression(await imprimerDocument(construire(d, o)), o));
      } catch (erreur) {
        etat.afficher(erreurImpression(erreur));
      }
    },
    [construire, etat],
  );

  const partagerWhatsApp = useCallback(
    async (fiche: FicheSource): Promise<void> => {
      etat.afficher(await partagerRecapitulatif(recapitulatifFiche(module, fiche, structure)));
    },
    [module, structure, etat],
  );

  return { ouvrir, imprimer, partagerWhatsApp, construire };
}

/**
 * Opens WhatsApp with the summary. When nothing opened, the message says why
 * and carries the summary itself, ready to copy into any messenger.
 */
async function partagerRecapitulatif(texte: string): Promise<string> {
  const r = await ouvrirWhatsApp(texte);
  if (r.ok) return MESSAGE_WHATSAPP_FICHE;
  return `${r.message}\nRécapitulatif à copier :\n${texte}`;
}

/**
 * Shows the viewer of the module's open document. The module view renders it
 * once; it also carries the view's message line for the document actions.
 */
export function HoteDocumentsModule({
  module,
  afficherMessage,
}: {
  module: ModuleSource;
  afficherMessage: (message: string) => void;
}): ReactElement | null {
  const etat = etatDocumentsModule(module.id);
  const demande = useSyncExternalStore(etat.abonner, etat.lire, etat.lire);

  useEffect(() => {
    etat.definirAfficheur(afficherMessage);
    return () => etat.definirAfficheur(null);
  }, [etat, afficherMessage]);

  // Leaving the module closes its document.
  useEffect(() => () => etat.fermer(), [etat]);

  // Each request gets a fresh viewer state (orientation, status).
  return demande ? (
    <VisualiseurDemande key={etat.numeroDemande()} module={module} demande={demande} />
  ) : null;
}

function VisualiseurDemande({
  module,
  demande,
}: {
  module: ModuleSource;
  demande: DemandeDocument;
}): ReactElement {
  const { structure } = useSession();
  const etat = etatDocumentsModule(module.id);
  const { construire } = useActionsDocuments(module);
  const [orientation, setOrientation] = useState<Orientation>(() =>
    lireOrientation(genreDe(demande.type)),
  );
  const [statut, setStatut] = useState('');
  const doc = useMemo(() => construire(demande, orientation), [demande, orientation, construire]);
  const genererPdf = useCallback(() => genererPdfPour(() => rendrePdfBase64(doc)), [doc]);
  const planifierPages = useCallback(() => planPagesPdf(doc), [doc]);
  const vierge = demande.type === 'vierge';
  const nomEnregistre = (): string =>
    vierge ? nomFichierVierge(module.id, orientation) : nomFichierModule(module.id, orientation);
  const enregistrer = async (ouvrirApres: boolean): Promise<void> => {
    try {
      setStatut(
        messageExport(await enregistrerPdf(doc, nomEnregistre(), ouvrirApres), orientation),
      );
    } catch (erreur) {
      setStatut(erreurExport(erreur));
    }
  };
  return (
    <VisualiseurA4
      document={doc}
      typeDocument={demande.type}
      genererPdf={genererPdf}
      planifierPages={planifierPages}
      nomFichierPdf={
        vierge ? nomPartageVierge(module.id, orientation) : nomPartageModule(module.id, orientation)
      }
      statutOperation={statut}
      surChangementOrientation={(o) => {
        ecrireOrientation(genreDe(demande.type), o);
        setOrientation(o);
      }}
      surImprimer={async () => {
        try {
          setStatut(messageImpression(await imprimerDocument(doc), orientation));
        } catch (erreur) {
          setStatut(erreurImpression(erreur));
        }
      }}
      surEnregistrerPdf={() => enregistrer(false)}
      surOuvrirExterne={() => enregistrer(true)}
      surPartager={
        demande.fiches.length === 1 && !vierge
          ? async () => {
              setStatut(
                await partagerRecapitulatif(
                  recapitulatifFiche(module, demande.fiches[0], structure),
                ),
              );
            }
          : undefined
      }
      surFermer={() => etat.fermer()}
    />
  );
}
