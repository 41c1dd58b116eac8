// Training: the evaluations per module, the learner's results, the training
// screen's texts, the subject and answer sheets, certificates and diploma.
export {
  libelleChampQuestion,
  NOMBRE_QUESTIONS,
  nomDocumentModule,
  NOTE_MAX,
  POINTS_PAR_BONNE_REPONSE,
  questionsModule,
  SEUIL_REUSSITE,
  type ModuleFormation,
  type QuestionEvaluation,
} from './questions';
export {
  corrigerEvaluation,
  MESSAGE_REPONSES_INCOMPLETES,
  messageCorrection,
  type Correction,
  type ReponsesEvaluation,
} from './notation';
export {
  diplomeAcquis,
  estReussi,
  etatDeNote,
  idProgression,
  ligneApresEvaluation,
  ligneValide,
  nombreModulesReussis,
  progressionApprenant,
  referenceCertificat,
  referenceDiplome,
  type EtatFormation,
  type LigneFormation,
} from './progression';
export {
  EvaluationsFormation,
  lireEtatFormation,
  stockageFormation,
  type EtatFormationApprenant,
  type ResultatEvaluation,
  type StockageFormation,
} from './evaluations';
export {
  CARTE_DIPLOME,
  carteModule,
  legendeQuestion,
  ligneProgression,
  titreEvaluation,
  titreFormation,
  type CarteModuleFormation,
  type TonBadge,
} from './ecran-formation';
export {
  documentFeuilleEvaluation,
  MESSAGES_FEUILLES,
  nomFichierFeuille,
  type DemandeFeuilleEvaluation,
  type GenreFeuille,
} from './documents-formation';
export {
  corpsTexteEcran,
  corpsTextePdf,
  documentCertificat,
  donneesCertificatModule,
  donneesDiplome,
  lignesTableauCertificat,
  MESSAGES_TITRE,
  nomFichierTitre,
  SLOGAN_FABRICANT,
  TITRES_OFFICIELS,
  VILLE_FABRICANT,
  type DonneesCertificat,
} from './certificat';
