// Places in the module view for the document actions (list, selection,
// record and blank-form PDFs, printing, WhatsApp summary), filled by the
// documents feature; the view passes them what they need.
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
