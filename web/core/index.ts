// Public surface of the records core: the module catalogue, the record store
// and its read helpers. Other features import from here only.
export type {
  DefinitionChamp,
  DefinitionDocument,
  DefinitionIndicateur,
  DefinitionModule,
  SensTri,
  TriDefaut,
  TypeChamp,
  ValeursFiche,
} from './catalogue-types';
export {
  appliquerCalculs,
  calculerIndicateurs,
  catalogueModules,
  champParCle,
  champStatut,
  definitionTableModule,
  estTableModule,
  moduleParId,
  moduleParTable,
  TABLES_MODULES,
} from './catalogue';
export {
  calculerResteAPayer,
  codeAuto,
  dateDuJour,
  depensesCaisse,
  lireNombre,
  recettesCaisse,
  sensOperationCaisse,
  soldeCaisse,
  STATUT_A_DISPUTER,
  STATUT_ANNULE,
} from './catalogue-outils';
export { cleTriDefaut, dateTri, genreTri, nombreTri, texteTri, type GenreTri } from './cle-tri';
export { BaseKalvor, NOM_BASE, ouvrirBase, schemaBase, VERSION_SCHEMA } from './base';
export type { ResultatOuverture } from './base';
export type { ValeurIndicateur } from './catalogue';
export type {
  Compte,
  EntreeCleValeur,
  EntreeJournal,
  EnveloppeFiche,
  Fiche,
  ProgressionFormation,
  Role,
} from './base';
export { enregistrerFiche, supprimerFiches } from './fiches';
export { enregistrerFiches } from './fiches-lot';
export type { OptionsEnregistrementLot } from './fiches-lot';
export { CLE_TOMBSTONES, fusionnerTombstones, lireTombstones, MAX_TOMBSTONES } from './tombstones';
export type { Tombstone } from './tombstones';
export {
  appliquerTombstones,
  effacerExemples,
  genererExemples,
  idExemple,
  restaurerSauvegarde,
} from './operations-globales';
export type { ResultatRestauration } from './operations-globales';
export {
  ajouterJournal,
  CLE_SCEAU_JOURNAL,
  lireEntreeJournalA,
  lireEntreeJournalAuRang,
  lireJournal,
  type SceauJournal,
} from './journal-stockage';
export {
  HASH_INITIAL,
  hashEntree,
  horodatageSuivant,
  PREFIXE_CHAINE_V2,
  texteChaine,
  verifierChaine,
  VERSION_CHAINE,
  type ContenuEntreeJournal,
  type EntreeJournalChainee,
  type ResultatVerificationJournal,
} from './journal-chaine';
export {
  empreinteSha256Synchrone,
  octetsAleatoires,
  uuid,
  uuidDepuisOctets,
  versHex,
} from './identifiants';
export {
  changerAccesCompte,
  CLE_SECOURS_PROPRIETAIRE,
  creerCompteInitial,
  type ChangementAcces,
  type SecoursProprietaire,
} from './comptes';
export { ecrireStructure, lireStructureStockee } from './structure-stockage';
export { enregistrerCompte, lireCompte, lireComptes } from './comptes';
export {
  compterFiches,
  compterFichesFormation,
  lireFichesParIds,
  lireFiche,
  lireFiches,
  lireFichesParCles,
  lireIndicateursStockes,
  lirePremieresFiches,
  lireToutesFiches,
  type FiltreFormation,
  type IndicateursStockes,
  type OptionsLecture,
} from './lecture-fiches';
export {
  ecrireMeta,
  ecrireParametre,
  lireInvitations,
  lireMeta,
  lireParametre,
  lireStructure,
} from './reglages';
export { enregistrerProgressionFormation, lireProgressionFormation } from './progression-formation';
export { ecrireEquipe } from './equipe-stockage';
export type {
  EcritureEquipe,
  EntreeJournalDemandee,
  ResultatEcritureEquipe,
} from './equipe-stockage';
export {
  compterJournal,
  coupesJournal,
  lireJournalRecent,
  parcourirJournal,
  TAILLE_PAGE_JOURNAL,
  type BornesJournal,
} from './journal-lecture';
export {
  ACTION_MUTATION_REFUSEE,
  appliquerComptesEtInvitationsRecus,
  appliquerEntreeBoite,
  boiteVide,
  CLE_BOITE_RECEPTION,
  CLE_INVITATIONS,
  deposerLotRecu,
  lireBoiteReception,
  motifRefusMutation,
  OPERATIONS_TRAITEES_GARDEES,
  UTILISATEUR_RESEAU,
} from './boite-reception';
export type { BoiteReception, EntreeBoite, IssueEntree, LotTire } from './boite-reception';
export { lireDonneesPartagees, TABLES_PARTAGEES } from './lecture-partage';
export {
  ACTION_DISPONIBILITE,
  ACTION_LIEN_JOUEUR,
  appliquerReponseDansTransaction,
  CLE_LIENS_JOUEURS,
  cleDisponibilite,
  EVENEMENTS_OUVERTS,
  fusionnerDisponibilites,
  jourDe,
  jourLocal,
  jugerReponse,
  LIBELLES_REPONSE,
  lierCompteJoueur,
  lireDisponibilites,
  lireJoueursLiens,
  lireLiensJoueurs,
  MESSAGES_DISPONIBILITE,
  motifEvenementFerme,
  nomAfficheCompte,
  nomRepondant,
  NOTE_MAX_CARACTERES,
  REPONSES_DISPONIBILITE,
  restaurerDisponibilites,
  lireVueDisponibilites,
  resumeEvenement,
  resumerDisponibilites,
  reponseRetenue,
  TABLES_VUE_DISPONIBILITES,
  type VueDisponibilites,
  TABLE_DISPONIBILITES,
  TABLE_JOUEURS,
  TABLE_MATCHS,
  TABLE_SEANCES,
  type ContexteReponse,
  type Disponibilite,
  type IssueReponse,
  type LiensJoueurs,
  type PersonneReponse,
  type ReponseDisponibilite,
  type ResumeDisponibilites,
} from './disponibilites';
export type { DonneesPartagees } from './lecture-partage';
export { surveillerTables, type ClesModifiees } from './surveillance';
export {
  conserverSuppression,
  ecrireVersionResolue,
  importerPaquetDansBase,
  lireContenuPaquet,
} from './paquet-sync';
export {
  ACTION_ECRITURE_ECARTEE,
  auteurDerniereEcriture,
  CLE_REFUS_MUTATIONS,
  enregistrerFicheJugee,
  jugerEcriture,
  libelleFiche,
  lireRefusMutations,
  MAX_REFUS_MUTATIONS,
  refusPourSnapshot,
  SOURCE_APPAREIL_MAITRE,
} from './juge';
export type {
  EcritureEcartee,
  RaisonEcartee,
  RefusMutation,
  RefusStocke,
  ResultatEcritureJugee,
} from './juge';
export {
  enveloppeEcriture,
  versionCourante,
  versionLue,
  versionSuivante,
  VERSION_MAX,
} from './enveloppe';
export type { AvantEcriture, EnveloppeEcrite } from './enveloppe';
export type {
  ContenuPaquet,
  ResultatFusion,
  ResultatImportPaquet,
  SuppressionEcartee,
} from './paquet-sync';
export {
  ACTION_RESTAURATION_COPIE,
  baseEstVide,
  lireComptesStockes,
  MESSAGE_BASE_NON_VIDE,
  restaurerCopieClub,
} from './copie-club';
export type { ContenuCopieClub, ResultatRestaurationCopie } from './copie-club';
