// Official A4 documents: the document model, PDF and print rendering. The
// A4 viewer that shows them is in web/composants/.
export type {
  AlignementCellule,
  AlignementH,
  AlignementV,
  ChampSource,
  Densite,
  FicheSource,
  IllustrationSvg,
  ModuleSource,
  OptionsDocument,
  Orientation,
  PaireFiche,
  SectionDocument,
  TypeDocument,
} from './types';
export {
  LIBELLE_ORIENTATION,
  LIBELLE_ORIENTATION_COURT,
  METRIQUES_PAGE,
  metriquesPage,
  NOM_ORIENTATION,
  TAILLE_FEUILLE_MM,
  type MetriquesPage,
} from './metriques';
export {
  CLE_ORIENTATIONS,
  ecrireOrientation,
  lireOrientation,
  lirePreferencesOrientation,
  orientationRecommandee,
  ORIENTATIONS_RECOMMANDEES,
  reinitialiserOrientations,
  EVENEMENT_ORIENTATIONS,
  type Stockage,
  type GenreOrientation,
  type PreferencesOrientation,
} from './preferences-orientation';
export {
  alignementParDefaut,
  CLE_MISE_EN_PAGE,
  cleCellule,
  definirDensite,
  definirSurchargeCellule,
  definirSurchargeColonne,
  ecrireMiseEnPage,
  libelleBoutonAlignement,
  LIGNE_ENTETE,
  lireMiseEnPage,
  MARGES_CSS,
  miseEnPageParDefaut,
  nettoyerMiseEnPage,
  nombrePersonnalisations,
  reinitialiserMiseEnPage,
  resoudreAlignement,
  type MiseEnPageTableau,
  type SurchargeAlignement,
} from './mise-en-page';
export {
  colonnesListe,
  construireDocumentModule,
  libelleCourt,
  titresDocumentsModule,
  type DemandeDocumentModule,
} from './constructeur-module';
export { construireDefinitionPdf } from './pdf/definition-pdf';
export { planPagesPdf, rendrePdf, rendrePdfBase64, type RenduPdf } from './pdf/rendu-pdf';
export type { PlanPages } from './pdf/plan-pages';
export { construireGabaritImpression } from './gabarit-impression';
export type { FabricantDocument, ModeOfficielKalvor } from './certificat/types';
export { construireDefinitionCertificat } from './certificat/definition-certificat';
export { construireGabaritCertificat } from './certificat/gabarit-certificat';
export {
  ChargeurImagesFabricant,
  dataUrlImage,
  type ImagesFabricant,
  type LecteurFichier,
} from './certificat/images-fabricant';
export { enregistrerPdf, imprimerDocument, type ResultatEnregistrementPdf } from './sorties';
export * from './noms-fichiers';
export {
  recapitulatifFiche,
  libelleAffichage,
  MESSAGE_WHATSAPP_FICHE,
} from './recapitulatif-whatsapp';
export { lignesIdentite, type LignesIdentite } from './identite';
export { sourceImageSure } from './gabarit-impression';
export {
  fonctionSignataire,
  imagesSignature,
  ligneFaitA,
  nomSignataire,
} from './pdf/definition-pdf';
export {
  construireSynthese,
  indicateursSynthese,
  nomFichierSyntheseDocument,
  type DemandeSynthese,
} from './synthese-accueil';
export {
  construireDocumentCodeSecours,
  nomFichierCodeSecours,
  type DemandeCodeSecours,
} from './code-secours';
export {
  CLE_COMPOSITION,
  completerDocumentMatch,
  ligneRemplacant,
  ligneTitulaire,
  lireComposition,
  resoudreSchema,
  SCHEMA_DEFAUT,
  SCHEMAS_TACTIQUES,
  svgTerrain,
  texteNumero,
  valeurComposition,
  type CompositionMatch,
  type JoueurCompose,
  type PlaceTitulaire,
  type PosteSchema,
} from './composition-match';
