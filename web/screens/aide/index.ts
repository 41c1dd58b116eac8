// The help screen: its topics, cards and module walk-throughs, and the user guide.
export {
  cartesPriseEnMain,
  champsAides,
  ID_PRISE_EN_MAIN,
  sujetModule,
  sujetsAide,
  TEXTES_AIDE,
  titreAide,
  type CartePriseEnMain,
  type ModuleAide,
  type SegmentTexte,
  type SujetAide,
  type SujetModuleAide,
} from './contenu-aide';
export { documentGuide, MESSAGES_GUIDE, nomFichierGuideUtilisation } from './guide-utilisation';
export { EcranAide } from './ecran-aide';
