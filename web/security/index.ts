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
