// The document actions placed in the module view: list tools, selection bar,
// record sheet and row action sheet. They only ask; the viewer host shows.
import { useSyncExternalStore, type ReactElement } from 'react';
import { BarreAlignement } from '../alignement/barre-alignement';
import { useAlignementModule } from '../alignement/use-alignement';
import {
  titresDocumentsModule,
  libelleBoutonAlignement,
  ecrireOrientation,
  EVENEMENT_ORIENTATIONS,
  lireOrientation,
  type GenreOrientation,
} from '../../../documents';
import { SelecteurOrientation } from '../../../composants';
import type { FicheSource, ModuleSource, Orientation } from '../../../documents';
import { useActionsDocuments } from './use-documents-module';

function abonnerOrientations(rappel: () => void): () => void {
  window.addEventListener(EVENEMENT_ORIENTATIONS, rappel);
  window.addEventListener('storage', rappel);
  return () => {
    window.removeEventListener(EVENEMENT_ORIENTATIONS, rappel);
    window.removeEventListener('storage', rappel);
  };
}

/** The remembered orientation of a kind, following changes made anywhere (viewer, settings). */
export function useOrientationRetenue(
  genre: GenreOrientation,
): [Orientation, (o: Orientation) => void] {
  const lire = (): Orientation => lireOrientation(genre);
  const valeur = useSyncExternalStore(abonnerOrientations, lire, lire);
  return [valeur, (o) => void ecrireOrientation(genre, o)];
}

function libelleColonne(module: ModuleSource, cle: string): string {
  return module.champs.find((c) => c.cle === cle)?.libelle ?? cle;
}

export function OutilsDocumentsListe({
  module,
  lignes,
  fermerOutils,
}: {
  module: ModuleSource;
  lignes: readonly FicheSource[];
  fermerOutils: () => void;
}): ReactElement {
  const actions = useActionsDocuments(module);
  const alignement = useAlignementModule(module.id);
  const [orientation, choisirOrientation] = useOrientationRetenue('liste');
  const premiere = module.colonnes[0];
  const basculerAlignement = (): void => {
    const fiche = lignes[0];
    alignement.etat.basculer(
      fiche && premiere
        ? {
            idLigne: String(fiche.id),
            cleChamp: premiere,
            libelleColonne: libelleColonne(module, premiere),
            numeroLigne: 1,
          }
        : undefined,
    );
  };
  return (
    <>
      <SelecteurOrientation
        valeur={orientation}
        genre="liste"
        surChangement={choisirOrientation}
        compact
        prefixeTestId="orientation-liste"
      />
      <div className="kalvor-outils-groupe">
        <button
          type="button"
          className={`kalvor-btn${alignement.actif ? ' kalvor-actif' : ''}`}
          data-testid={`alignement-cellules-${module.id}`}
          aria-pressed={alignement.actif}
          title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
          onClick={basculerAlignement}
        >
          {libelleBoutonAlignement(alignement.miseEnPage)}
        </button>
        <button
          type="button"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid={`apercu-${module.id}`}
          disabled={lignes.length === 0}
          onClick={() => {
            fermerOutils();
            actions.ouvrir({
              type: 'liste',
              fiches: lignes,
              titre: titresDocumentsModule.liste(module),
            });
          }}
        >
          PDF / Imprimer la liste
        </button>
        <button
          type="button"
          className="kalvor-btn"
          data-testid={`fiche-vierge-${module.id}`}
          onClick={() => {
            fermerOutils();
            actions.ouvrir({
              type: 'vierge',
              fiches: [],
              titre: titresDocumentsModule.vierge(module),
            });
          }}
        >
          Fiche vierge papier
        </button>
      </div>
      {alignement.actif ? (
        <BarreAlignement
          alignement={alignement}
          typeChamp={(cle) => module.champs.find((c) => c.cle === cle)?.type}
        />
      ) : null}
    </>
  );
}

/** The phone's "PDF" button beside the tools toggle. */
export function BoutonPdfListeMobile({
  module,
  lignes,
}: {
  module: ModuleSource;
  lignes: readonly FicheSource[];
}): ReactElement {
  const actions = useActionsDocuments(module);
  return (
    <button
      type="button"
      className="kalvor-btn"
      data-testid={`pdf-liste-mobile-${module.id}`}
      disabled={lignes.length === 0}
      onClick={() =>
        actions.ouvrir({
          type: 'liste',
          fiches: lignes,
          titre: titresDocumentsModule.liste(module),
        })
      }
    >
      PDF
    </button>
  );
}

export function ActionsDocumentsSelection({
  module,
  selection,
}: {
  module: ModuleSource;
  selection: readonly FicheSource[];
}): ReactElement {
  const actions = useActionsDocuments(module);
  const demande = {
    type: 'liste' as const,
    fiches: selection,
    titre: titresDocumentsModule.selection(module, selection.length),
  };
  return (
    <>
      <button
        type="button"
        className="kalvor-btn"
        data-testid={`apercu-selection-${module.id}`}
        onClick={() => actions.ouvrir(demande)}
      >
        PDF / Imprimer la sélection ({selection.length})
      </button>
      <button
        type="button"
        className="kalvor-btn"
        data-testid={`imprimer-selection-${module.id}`}
        onClick={() => void actions.imprimer(demande)}
      >
        Imprimer
      </button>
    </>
  );
}

export function ActionsDocumentsFiche({
  module,
  fiche,
}: {
  module: ModuleSource;
  fiche: FicheSource;
  afficherMessage?: (message: string) => void;
}): ReactElement {
  const actions = useActionsDocuments(module);
  const [orientation, choisirOrientation] = useOrientationRetenue('fiche');
  const demande = {
    type: 'fiche' as const,
    fiches: [fiche],
    titre: titresDocumentsModule.fiche(module),
  };
  return (
    <>
      <SelecteurOrientation
        valeur={orientation}
        genre="fiche"
        surChangement={choisirOrientation}
        compact
        prefixeTestId="orientation-fiche"
      />
      <button
        type="button"
        className="kalvor-btn"
        data-testid={`whatsapp-${module.id}`}
        onClick={() => void actions.partagerWhatsApp(fiche)}
      >
        WhatsApp
      </button>
      <button
        type="button"
        className="kalvor-btn"
        data-testid={`imprimer-${module.id}`}
        onClick={() => void actions.imprimer(demande)}
      >
        Imprimer
      </button>
      <button
        type="button"
        className="kalvor-btn kalvor-btn-primaire"
        data-testid={`pdf-${module.id}`}
        onClick={() => actions.ouvrir(demande)}
      >
        Aperçu &amp; PDF A4
      </button>
    </>
  );
}

export function ActionsDocumentsLigne({
  module,
  fiche,
  fermer,
}: {
  module: ModuleSource;
  fiche: FicheSource;
  fermer: () => void;
}): ReactElement {
  const actions = useActionsDocuments(module);
  const demande = {
    type: 'fiche' as const,
    fiches: [fiche],
    titre: titresDocumentsModule.fiche(module),
  };
  return (
    <>
      <button
        type="button"
        className="kalvor-btn"
        data-testid={`action-pdf-ligne-${module.id}`}
        onClick={() => {
          fermer();
          actions.ouvrir(demande);
        }}
      >
        Aperçu &amp; PDF A4
      </button>
      <button
        type="button"
        className="kalvor-btn"
        data-testid={`action-imprimer-ligne-${module.id}`}
        onClick={() => {
          fermer();
          void actions.imprimer(demande);
        }}
      >
        Imprimer A4
      </button>
    </>
  );
}
