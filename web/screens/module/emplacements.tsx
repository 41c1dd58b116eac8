// Places in the module view for the document actions (list, selection,
// record and blank-form PDFs, printing, WhatsApp summary), filled by the
// documents feature; the view passes them what they need.
import type { DefinitionModule, ValeursFiche } from '../../core';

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
  OutilsDocumentsListe,
} from './actions-documents/emplacements-documents';
export { HoteDocumentsModule } from './actions-documents/use-documents-module';
export { useAlignementModule } from './alignement/use-alignement';
export { LIGNE_ENTETE } from '../../documents';
