// Places in the module view reserved for the document actions (list, selection,
// record and blank-form PDFs, printing, WhatsApp summary). They render nothing
// until the documents feature fills them; the view passes them what they need.
import type { DefinitionModule, ValeursFiche } from '../catalogue-types';

export interface ContexteDocumentsListe {
  module: DefinitionModule;
  /** The shown rows, in their shown order. */
  lignes: readonly ValeursFiche[];
  fermerOutils: () => void;
}

export function OutilsDocumentsListe(_props: ContexteDocumentsListe) {
  return null;
}

export function ActionsDocumentsSelection(_props: {
  module: DefinitionModule;
  selection: readonly ValeursFiche[];
}) {
  return null;
}

export function ActionsDocumentsFiche(_props: {
  module: DefinitionModule;
  fiche: ValeursFiche;
  afficherMessage: (message: string) => void;
}) {
  return null;
}

export function ActionsDocumentsLigne(_props: {
  module: DefinitionModule;
  fiche: ValeursFiche;
  fermer: () => void;
}) {
  return null;
}
