// Places in the module view for the document actions (list, selection,
// record and blank-form PDFs, printing, WhatsApp summary), filled by the
// documents feature; the view passes them what they need.
import type { DefinitionModule, ValeursFiche } from '../catalogue-types';

export interface ContexteDocumentsListe {
  module: DefinitionModule;
  /** The shown rows, in their shown order. */
  lignes: readonly ValeursFiche[];
  fermerOutils: () => void;
}

export {
  ActionsDocumentsFiche,
  ActionsDocumentsLigne,
  ActionsDocumentsSelection,
  BoutonPdfListeMobile,
  HoteDocumentsModule,
  LIGNE_ENTETE,
  OutilsDocumentsListe,
  useAlignementModule,
} from '../../documents';
