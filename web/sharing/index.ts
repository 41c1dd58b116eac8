// Public surface of team sharing: the principal device's server, cycle and
// snapshot, and the collaborator device's client.
export {
  construireSnapshot,
  invitationsPourServeur,
  snapshotDepuisDonnees,
  type IdentiteApplication,
  type OptionsSnapshot,
} from './snapshot';
export {
  CLE_DERNIER_PARTAGE,
  CLE_REPRISE_PARTAGE,
  heureActivite,
  LIBELLE_REPRISE_PARTAGE,
  MESSAGE_ARRET,
  MESSAGE_SANS_HOTE,
  PartagePrincipal,
  PERIODE_SYNCHRO_MS,
  SUFFIXE_BADGE_REPRIS,
  type ContextePartage,
  type EvenementPartage,
  type ResultatBascule,
  type ResultatCycle,
  type SessionWifi,
} from './principal';
export {
  configurerPartage,
  cycleSynchroWifi,
  oublierPartage,
  partagePrincipal,
  pousserSnapshotSiPartageActif,
} from './partage-defaut';
export { libelleAppareil, libelleAppareilCourant } from './libelle-appareil';
export { DELAI_REQUETE_MS, requeteLan, type FetchLan, type ReponseLan } from './http-lan';
export {
  CLE_OPS_ACCEPTEES,
  OPS_ACCEPTEES_MAX,
  texteAvisRefus,
  type AvisRefus,
  type RaisonRefus,
} from './refus-mutations';
export {
  CHEMIN_REJOINDRE,
  codeDepuisParametre,
  detecterModeCollaborateur,
  NOM_META_HOTE_WIFI,
  type DetectionCollaborateur,
  type EntreeDetection,
  type InfoPrincipal,
} from './detection';
export {
  ajouterBrouillon,
  CLE_FILE_BROUILLONS,
  CLE_FILE_ILLISIBLE,
  lireFileBrouillons,
  poserBrouillons,
  retirerBrouillonsRegles,
  retirerUpsertsFiche,
  type MutationCollaborateur,
  type StockageCle,
} from './brouillons';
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
} from './connexion';
export {
  CLE_TOKEN_COLLABORATEUR,
  ClientCollaborateur,
  MESSAGES_COLLABORATEUR,
  MESSAGES_DECONNEXION,
  PERIODE_COLLABORATEUR_MS,
  type CauseDeconnexion,
  type DependancesCollaborateur,
  type EtatCollaborateur,
  type ReponseMutation,
  type AccesDisponibilites,
  type SourceCollaborateur,
} from './client-collaborateur';
export {
  carteModeCollaborateur,
  avisAvariesServeur,
  badgeServeurWifi,
  COULEUR_EN_LIGNE,
  COULEUR_HORS_LIGNE,
  ecranOffertCollaborateur,
  ECRANS_INTERDITS_COLLABORATEUR,
  etatBandeau,
  type EtatBandeau,
} from './bandeau';
export {
  CHEMIN_DISPONIBILITE,
  MESSAGES_REPONSE_TELEPHONE,
  type DemandeDisponibilite,
  type IssueDisponibilite,
} from './disponibilite-telephone';
