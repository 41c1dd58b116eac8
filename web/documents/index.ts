// Official A4 documents: the document model, PDF and print rendering, the
// A4 viewer and the document actions of the module view.
export type {
  AlignementCellule,
  AlignementH,
  AlignementV,
  ChampSource,
  Densite,
  FicheSource,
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
export { rendrePdfBase64 } from './pdf/rendu-pdf';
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
export { SelecteurOrientation } from './selecteur-orientation';
export { VisualiseurA4, type ProprietesVisualiseur } from './visualiseur/visualiseur-a4';
export { recapitulatifFiche, libelleAffichage } from './recapitulatif-whatsapp';
export { BarreAlignement } from './alignement/barre-alignement';
export { useAlignementModule, type AlignementModule } from './alignement/use-alignement';
export { etatAlignement, oublierEtatsAlignement } from './alignement/etat-alignement';
export { etatDocumentsModule, oublierEtatsDocuments } from './actions-module/etat-documents';
export { HoteDocumentsModule, useActionsDocuments } from './actions-module/use-documents-module';
export {
  ActionsDocumentsFiche,
  ActionsDocumentsLigne,
  ActionsDocumentsSelection,
  BoutonPdfListeMobile,
  OutilsDocumentsListe,
} from './actions-module/emplacements-documents';
export {
  VisualiseurDocument,
  type ProprietesVisualiseurDocument,
} from './visualiseur/visualiseur-document';
