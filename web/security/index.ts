// Public surface of accounts and security: hashing, key derivation,
// identifiers and the audit journal.
export {
  BITS_EMPREINTE,
  deriverEmpreinte,
  depuisHex,
  empreinteSha256,
  genererSel,
  ITERATIONS_PBKDF2,
  octetsAleatoires,
  OCTETS_SEL,
  uuid,
  versHex,
} from './crypto';
export type { FournisseurCrypto } from './crypto';
export { ajouterJournal, verifierJournal } from './journal';
export { HASH_INITIAL, texteChaine } from '../core';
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
