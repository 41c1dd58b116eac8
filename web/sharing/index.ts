// Public surface of team sharing, in three parts: the protocol both devices
// speak (requests and what their answers mean, the mutation, the snapshot and
// its partial form), the principal device's side (the server it runs, its
// cycle and the snapshot it builds), and the collaborator device's client.
export {
  DELAI_REQUETE_MS,
  requetePartage,
  type FetchPartage,
  type ReponsePartage,
} from './protocole/requete';
export type { MutationCollaborateur } from './protocole/mutation';
export type { SessionPartage } from './protocole/snapshot';
export {
  construireSnapshot,
  invitationsPourServeur,
  snapshotDepuisDonnees,
  type IdentiteApplication,
  type OptionsSnapshot,
} from './principal/snapshot';
export {
  CLE_DERNIER_PARTAGE,
  CLE_REPRISE_PARTAGE,
  LIBELLE_REPRISE_PARTAGE,
} from './principal/reprise';
export { MESSAGE_ARRET, MESSAGE_SANS_HOTE, SUFFIXE_BADGE_REPRIS } from './principal/messages';
export {
  PartagePrincipal,
  PERIODE_SYNCHRO_MS,
  type ContextePartage,
  type EvenementPartage,
  type ResultatBascule,
} from './principal/principal';
export type { ResultatCycle } from './principal/reception';
export {
  configurerPartage,
  cycleSynchroPartage,
  oublierPartage,
  partagePrincipal,
  pousserSnapshotSiPartageActif,
} from './principal/partage-defaut';
export { avisAvariesServeur, badgeServeurPartage, heureActivite } from './principal/badge-serveur';
export { libelleAppareil, libelleAppareilCourant } from './collaborateur/libelle-appareil';
export {
  CLE_OPS_ACCEPTEES,
  OPS_ACCEPTEES_MAX,
  texteAvisRefus,
  type AvisRefus,
  type RaisonRefus,
} from './collaborateur/refus-mutations';
export {
  CHEMIN_REJOINDRE,
  codeDepuisParametre,
  detecterModeCollaborateur,
  NOM_META_HOTE_PARTAGE,
  type DetectionCollaborateur,
  type EntreeDetection,
  type InfoPrincipal,
} from './collaborateur/detection';
export {
  ajouterBrouillon,
  CLE_FILE_BROUILLONS,
  CLE_FILE_ILLISIBLE,
  lireFileBrouillons,
  poserBrouillons,
  retirerBrouillonsRegles,
  retirerUpsertsFiche,
  type StockageCle,
} from './collaborateur/brouillons';
export {
  connecterCollaborateur,
  ETAT_REJOINDRE_INITIAL,
  LONGUEUR_MIN_MOT_DE_PASSE,
  MESSAGES_CONNEXION,
  verifierInvitation,
  verifierPersonnalisation,
  type EtatRejoindre,
  type OutilsConnexion,
  type ResultatConnexion,
  type ResultatInvitation,
  type SaisieConnexion,
} from './collaborateur/connexion';
export {
  CLE_TOKEN_COLLABORATEUR,
  ClientCollaborateur,
  PERIODE_COLLABORATEUR_MS,
  type DependancesCollaborateur,
  type EtatCollaborateur,
} from './collaborateur/client-collaborateur';
export {
  MESSAGES_COLLABORATEUR,
  MESSAGES_DECONNEXION,
  type CauseDeconnexion,
} from './collaborateur/messages';
export type {
  AccesDisponibilites,
  ReponseMutation,
  SourceCollaborateur,
} from './collaborateur/source-collaborateur';
export {
  carteModeCollaborateur,
  COULEUR_EN_LIGNE,
  COULEUR_HORS_LIGNE,
  ecranOffertCollaborateur,
  ECRANS_INTERDITS_COLLABORATEUR,
  etatBandeau,
  type EtatBandeau,
} from './collaborateur/bandeau';
export {
  CHEMIN_DISPONIBILITE,
  MESSAGES_REPONSE_TELEPHONE,
  type DemandeDisponibilite,
  type IssueDisponibilite,
} from './collaborateur/disponibilite-telephone';
