// Public surface of accounts and security: hashing, key derivation,
// identifiers and the audit journal.
export {
  BITS_EMPREINTE,
  deriverEmpreinte,
  depuisHex,
  empreinteSha256,
  genererSel,
  hmacSha256Hex,
  ITERATIONS_PBKDF2,
  octetsAleatoires,
  OCTETS_SEL,
  uuid,
  versHex,
} from './crypto';
export type { FournisseurCrypto } from './crypto';
export { ajouterJournal, verifierJournal } from './journal';
export {
  lireEtHacher,
  preparerLecture,
  type Lecture,
  type OptionsLecture,
  type ResultatLecture,
} from './empreinte-flux';
export { HASH_INITIAL, hashEntree, texteChaine } from '../core';
export type { ResultatVerificationJournal } from '../core';
export { permissionsRole, libelleRole, type Permissions, type Role } from './permissions';
export {
  comptesSelectionnables,
  decisionDemarrage,
  estPinValide,
  LONGUEUR_PIN,
  MOTIF_PIN_DEMARRAGE,
  nettoyerPin,
  normaliserIdentifiant,
  verifierPin,
  type CompteSession,
  type DecisionDemarrage,
  type ResultatVerificationPin,
} from './compte';
export {
  BROUILLON_DEFAUT,
  CLE_BROUILLON_ASSISTANT,
  ecrireBrouillon,
  libelleOptionPays,
  lireBrouillon,
  paysAssistant,
  structureDepuisAssistant,
  verifierAssistant,
  type BrouillonAssistant,
} from './assistant';
export { creerProprietaire } from './proprietaire';
export {
  changerPinProprietaire,
  genererCodeSecours,
  normaliserCodeSecours,
  reinitialiserPinParSecours,
  renouvelerSecours,
  type ResultatAcces,
} from './secours';
export {
  GardeEssais,
  messageAttente,
  texteAttente,
  type EtatEssais,
} from './essais-deverrouillage';
export {
  DELAI_INACTIVITE_COLLABORATEUR_MS,
  DELAI_INACTIVITE_PRINCIPAL_MS,
  MESSAGE_ARRIERE_PLAN_COLLABORATEUR,
  MESSAGE_EXPIRATION_COLLABORATEUR,
  MOTIF_VERROU_ARRIERE_PLAN,
  MOTIF_VERROU_INACTIVITE,
  MOTIF_VERROU_MANUEL,
  surveillanceInactivite,
  type CauseVerrou,
} from './verrou';
export {
  CAPACITE_MAX_OCTETS,
  matriceQr,
  qrCodeSvg,
  TAILLE_QR_DEFAUT_PX,
  type MatriceQr,
} from './qr-code';
export {
  adresseBaseInvitation,
  ajouterInvitation,
  CHEMIN_REJOINDRE,
  CLE_INVITATIONS,
  creerInvitation,
  DUREE_INVITATION_MS,
  expirationInvitationMs,
  genererCodeInvitation,
  invitationSurAdresse,
  lienInvitation,
  lireInvitations,
  LONGUEUR_CODE_INVITATION,
  MAX_INVITATIONS,
  messageInvitation,
  normaliserInvitations,
  STATUT_INVITATION_ACTIVE,
  STATUT_INVITATION_ANNULEE,
  STATUT_INVITATION_CONSOMMEE,
  validerInvitation,
  type Invitation,
  type ResultatValidationInvitation,
} from './invitations';
export {
  basculerAccesCollaborateur,
  creerCollaborateur,
  inviterCollaborateur,
  LONGUEUR_MIN_MOT_DE_PASSE,
  MESSAGE_CODE_INTROUVABLE,
  MESSAGE_CODE_SIX_CHIFFRES,
  MESSAGE_IDENTIFIANT_EXISTANT,
  MESSAGE_SAISIE_INCOMPLETE,
  nettoyerCodeInvitation,
  NOM_WIFI_DEFAUT,
  ROLE_COLLABORATEUR_DEFAUT,
  roleCollaborateur,
  ROLES_COLLABORATEUR,
  saisieApresCreation,
  saisieCollaborateurInitiale,
  verifierCodeInvitation,
  verifierSaisieCollaborateur,
  type Acteur,
  type ContexteEquipe,
  type ResultatEquipe,
  type SaisieCollaborateur,
  type VerificationSaisie,
} from './collaborateurs';
export {
  ligneCompteModule,
  REFUS_ROLE,
  refusRole,
  SUFFIXE_LECTURE_SEULE,
  type ActeProtege,
} from './refus-roles';
export {
  cederFilPrincipal,
  DUREE_MARQUE_COPIE_MS,
  empreinteCourte,
  horodatageJournal,
  infobulleEmpreinte,
  lireJournalEcran,
  NOMBRE_ENTREES_ECRAN_JOURNAL,
  verifierJournalParTranches,
  type OptionsVerification,
} from './journal-ecran';
export {
  enteteHorodatageLocal,
  horodatageLocal,
  lignesJournalLisibles,
  texteResultatVerification,
  zoneHoraire,
  type LigneJournal,
} from './journal-lisible';
export {
  documentEquipe,
  documentJournal,
  libellePremierAcces,
  libelleStatutCompte,
  REFERENCE_DOCUMENT_EQUIPE,
  REFERENCE_DOCUMENT_JOURNAL,
  TITRE_DOCUMENT_EQUIPE,
  TITRE_DOCUMENT_JOURNAL,
  type CompteAffiche,
  type DemandeDocumentEquipe,
  type DemandeDocumentJournal,
  type EntreeJournalAffichee,
} from './documents-equipe';
