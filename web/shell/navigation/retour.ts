// The Back handler's order of precedence: the first step that applies wins.
// The shell supplies what is open and how to close it, so the order can be
// tested without a page.

export const EVENEMENT_RETOUR = 'kalvor-back';
export const EVENEMENT_RETOUR_MODULE = 'kalvor-back-module';
export const EVENEMENT_RETOUR_VISIONNEUSE = 'kalvor-back-viewer';
export const EVENEMENT_RETOUR_CALENDRIER = 'kalvor-back-cal';

export interface ActeursRetour {
  visionneuseOuverte: boolean;
  fondVisionneuseAffiche: boolean;
  calendrierAffiche: boolean;
  navigationEnAttente: boolean;
  dialogueSauvegardeOuvert: boolean;
  conflitsAffiches: boolean;
  tiroirOuvert: boolean;
  fermerVisionneuse(): void;
  abandonnerNavigation(): void;
  fermerDialogueSauvegarde(): void;
  viderConflits(): void;
  fermerTiroirs(): void;
  /** Dispatches a window event; true when a listener cancelled it. */
  emettre(nom: string): boolean;
  depiler(): void;
}

export type EtapeRetour =
  | 'visionneuse'
  | 'fond-visionneuse'
  | 'calendrier'
  | 'navigation-en-attente'
  | 'dialogue-sauvegarde'
  | 'conflits'
  | 'tiroirs'
  | 'module'
  | 'pile';

export function traiterRetour(a: ActeursRetour): EtapeRetour {
  if (a.visionneuseOuverte) {
    a.fermerVisionneuse();
    return 'visionneuse';
  }
  if (a.fondVisionneuseAffiche && a.emettre(EVENEMENT_RETOUR_VISIONNEUSE))
    return 'fond-visionneuse';
  if (a.calendrierAffiche) {
    a.emettre(EVENEMENT_RETOUR_CALENDRIER);
    return 'calendrier';
  }
  if (a.navigationEnAttente) {
    a.abandonnerNavigation();
    return 'navigation-en-attente';
  }
  if (a.dialogueSauvegardeOuvert) {
    a.fermerDialogueSauvegarde();
    return 'dialogue-sauvegarde';
  }
  if (a.conflitsAffiches) {
    a.viderConflits();
    return 'conflits';
  }
  if (a.tiroirOuvert) {
    a.fermerTiroirs();
    return 'tiroirs';
  }
  if (a.emettre(EVENEMENT_RETOUR_MODULE)) return 'module';
  a.depiler();
  return 'pile';
}
