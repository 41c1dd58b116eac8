// Interface pieces shared by several screens: the shell's contexts (session, navigation, look),
// the Back stack, the A4 viewer, icons, field errors, KPI cards.
export {
  APPARENCE_PAR_DEFAUT,
  ContexteApparenceApp,
  ContexteNavigationApp,
  ContexteSessionApp,
  FournisseurApplication,
  NAVIGATION_PAR_DEFAUT,
  SESSION_PAR_DEFAUT,
  useApparence,
  useNavigation,
  useSession,
  VALEUR_PAR_DEFAUT,
} from './contexte';
export { Icone } from './icone';
export { decouperMessage, TexteMessage } from './texte-message';
export { ListeDeroulante } from './liste-deroulante';
export { MessageErreurChamp, useErreursChamps, type ErreursChamps } from './erreurs-champs';
export { CarteIndicateur } from './carte-indicateur';
export { mesurerEtAjusterTitre } from './titre';
export { SelecteurOrientation } from './selecteur-orientation';
export {
  genererPdfPour,
  VisualiseurA4,
  type ProprietesVisualiseur,
  type ResultatGenerationPdf,
} from './visualiseur/visualiseur-a4';
export { BoutonsDocument } from './visualiseur/boutons-document';
export {
  VisualiseurDocument,
  type MessagesVisualiseur,
  type ProprietesVisualiseurDocument,
} from './visualiseur/visualiseur-document';
export { VisualiseurDocumentDiffere } from './visualiseur/visualiseur-differe';
export {
  creerPileFermeture,
  FournisseurFermeture,
  useFermeture,
  type PileFermeture,
} from './fermeture';
export { copierPressePapiers } from './presse-papiers';
export { CarteCodeSecours, type ProprietesCodeSecours } from './carte-code-secours';
export { ChampPin, type ProprietesChampPin } from './champ-pin';
export { usePiegeFocus } from './piege-focus';
