// Hashing, key derivation and identifiers. Pages served over plain http on
// the LAN are not a secure context: crypto.subtle and crypto.randomUUID are
// missing there, so every operation has another path giving the same bytes.
// PBKDF2 falls back to our WebAssembly module, whose whole iteration loop
// runs compiled (bench/pbkdf2 gives its cost against Web Crypto); SHA-256 and
// engines without WebAssembly use @noble/hashes.
import { hmac } from '@noble/hashes/hmac.js';
import { pbkdf2Async } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import {
  empreinteSha256Synchrone,
  octetsAleatoires,
  uuid,
  uuidDepuisOctets,
  versHex,
} from '../core';

export { empreinteSha256Synchrone, octetsAleatoires, uuid, uuidDepuisOctets, versHex };

export const ITERATIONS_PBKDF2 = 600_000;
export const OCTETS_SEL = 16;
export const BITS_EMPREINTE = 256;
/** Yield to the event loop this often (ms) so a phone keeps repainting its busy state. */
const PAUSE_CALCUL_MS = 25;

const encodeur = new TextEncoder();

/** Reads hex two digits at a time; refuses odd lengths and non-hex characters. */
export function depuisHex(hex: string): Uint8Array {
  if (hex.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(hex)) {
    throw new Error('Texte hexadécimal invalide.');
  }
  const octets = new Uint8Array(hex.length / 2);
  for (let i = 0; i < octets.length; i++) octets[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return octets;
}

/** One implementation of the three primitives; the two below must agree byte for byte. */
export interface FournisseurCrypto {
  readonly nom: string;
  sha256(donnees: Uint8Array): Promise<Uint8Array>;
  pbkdf2(
    secret: Uint8Array,
    sel: Uint8Array,
    iterations: number,
    bits: number,
  ): Promise<Uint8Array>;
  /** HMAC-SHA-256; providers without it fall back to the pure-JavaScript one. */
  hmacSha256?(cle: Uint8Array, message: Uint8Array): Promise<Uint8Array>;
}

function subtleDisponible(): SubtleCrypto | undefined {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  return c && typeof c.subtle === 'object' && c.subtle ? c.subtle : undefined;
}

/** Copies into a fresh ArrayBuffer-backed array, as Web Crypto's typings ask. */
function copie(octets: Uint8Array): Uint8Array<ArrayBuffer> {
  const sortie = new Uint8Array(octets.length);
  sortie.set(octets);
  return sortie;
}

export function fournisseurNatif(subtle: SubtleCrypto): FournisseurCrypto {
  return {
    nom: 'webcrypto',
    async sha256(donnees) {
      return new Uint8Array(await subtle.digest('SHA-256', copie(donnees)));
    },
    async pbkdf2(secret, sel, iterations, bits) {
      const cle = await subtle.importKey('raw', copie(secret), 'PBKDF2', false, ['deriveBits']);
      const resultat = await subtle.deriveBits(
        { name: 'PBKDF2', hash: 'SHA-256', salt: copie(sel), iterations },
        cle,
        bits,
      );
      return new Uint8Array(resultat);
    },
    async hmacSha256(cle, message) {
      const k = await subtle.importKey(
        'raw',
        copie(cle),
        { name: 'HMAC', hash: 'SHA-256' },
        false,
        ['sign'],
      );
      return new Uint8Array(await subtle.sign('HMAC', k, copie(message)));
    },
  };
}

function pbkdf2Noble(
  secret: Uint8Array,
  sel: Uint8Array,
  iterations: number,
  bits: number,
): Promise<Uint8Array> {
  return pbkdf2Async(sha256, secret, sel, {
    c: iterations,
    dkLen: bits / 8,
    asyncTick: PAUSE_CALCUL_MS,
  });
}

function webAssemblyDisponible(): boolean {
  return typeof WebAssembly === 'object' && typeof WebAssembly.compile === 'function';
}

/**
 * The WebAssembly derivation, loaded the first time a page without Web
 * Crypto derives: pages that have it never download the module.
 */
const moduleWasm = () => import('./pbkdf2-wasm');

export const fournisseurSecours: FournisseurCrypto = {
  nom: 'wasm',
  sha256(donnees) {
    return Promise.resolve(sha256(donnees));
  },
  async pbkdf2(secret, sel, iterations, bits) {
    if (!webAssemblyDisponible()) return pbkdf2Noble(secret, sel, iterations, bits);
    const { pbkdf2Wasm } = await moduleWasm();
    return (
      (await pbkdf2Wasm(secret, sel, iterations, bits)) ??
      pbkdf2Noble(secret, sel, iterations, bits)
    );
  },
  hmacSha256(cle, message) {
    return Promise.resolve(hmac(sha256, cle, message));
  },
};

/** Web Crypto when the page may use it, the pure-JavaScript path otherwise. */
export function fournisseurCourant(): FournisseurCrypto {
  const subtle = subtleDisponible();
  return subtle ? fournisseurNatif(subtle) : fournisseurSecours;
}

/** SHA-256 of the UTF-8 bytes of a text, as 64 lower-case hex characters. */
export async function empreinteSha256(
  texte: string,
  fournisseur: FournisseurCrypto = fournisseurCourant(),
): Promise<string> {
  return versHex(await fournisseur.sha256(encodeur.encode(texte)));
}

/** PBKDF2-HMAC-SHA-256 of a PIN or password with the account's salt, 256-bit hex. */
export async function deriverEmpreinte(
  secret: string,
  selHex: string,
  iterations: number = ITERATIONS_PBKDF2,
  fournisseur: FournisseurCrypto = fournisseurCourant(),
): Promise<string> {
  const sel = depuisHex(selHex);
  return versHex(
    await fournisseur.pbkdf2(encodeur.encode(secret), sel, iterations, BITS_EMPREINTE),
  );
}

/**
 * Several independent derivations at once, results in the order asked. Web
 * Crypto runs them off the page by itself; the fallback gives each its own
 * worker, so a phone's first access (new PIN and password) costs one
 * derivation's time on two cores.
 */
export async function deriverEmpreintesEnParallele(
  demandes: readonly { secret: string; selHex: string }[],
  iterations: number = ITERATIONS_PBKDF2,
  fournisseur: FournisseurCrypto = fournisseurCourant(),
): Promise<string[]> {
  const entrees = demandes.map((d) => ({
    secret: encodeur.encode(d.secret),
    sel: depuisHex(d.selHex),
    iterations,
    bits: BITS_EMPREINTE,
  }));
  if (fournisseur === fournisseurSecours && webAssemblyDisponible()) {
    const limite = 1024;
    if (entrees.every((e) => e.secret.length <= 4 * limite && e.sel.length <= limite)) {
      const { pbkdf2WasmEnParallele } = await moduleWasm();
      return (await pbkdf2WasmEnParallele(entrees)).map(versHex);
    }
  }
  return Promise.all(
    entrees.map(async (e) =>
      versHex(await fournisseur.pbkdf2(e.secret, e.sel, e.iterations, e.bits)),
    ),
  );
}

/**
 * HMAC-SHA-256 keyed by a text (the UTF-8 bytes of a credential hash as
 * stored, hex) over a text (a sign-in challenge's nonce), as 64 lower-case
 * hex characters: what the host computes over the same texts.
 */
export async function hmacSha256Hex(
  cle: string,
  message: string,
  fournisseur: FournisseurCrypto = fournisseurCourant(),
): Promise<string> {
  const k = encodeur.encode(cle);
  const m = encodeur.encode(message);
  const calcul = fournisseur.hmacSha256 ?? fournisseurSecours.hmacSha256!;
  return versHex(await calcul.call(fournisseur, k, m));
}

/** A new salt: 16 random bytes as 32 lower-case hex characters. */
export function genererSel(): string {
  return versHex(octetsAleatoires(OCTETS_SEL));
}
