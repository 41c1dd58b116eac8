// Digests and identifiers the store itself needs: record and journal ids,
// and the synchronous SHA-256 that chains journal entries inside a
// transaction. web/security/ re-exports them beside key derivation.
import { sha256 } from '@noble/hashes/sha2.js';

const encodeur = new TextEncoder();

/** Two hex digits per byte value: the journal check turns 100,000 digests into text. */
const HEX_OCTET = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

export function versHex(octets: Uint8Array): string {
  let texte = '';
  for (let i = 0; i < octets.length; i++) texte += HEX_OCTET[octets[i]];
  return texte;
}

/**
 * Same digest, computed synchronously. IndexedDB commits a transaction as soon
 * as it waits on anything else than its own requests, so the journal chain
 * hashes entries with this inside the store's transactions.
 */
export function empreinteSha256Synchrone(texte: string): string {
  return versHex(sha256(utf8(texte)));
}

/**
 * UTF-8 bytes of a text. Journal texts are nearly always ASCII, copied here
 * byte for byte: far cheaper than a call into the encoder for each of
 * thousands of short texts. Anything else goes through the encoder.
 */
function utf8(texte: string): Uint8Array {
  const octets = new Uint8Array(texte.length);
  for (let i = 0; i < texte.length; i++) {
    const c = texte.charCodeAt(i);
    if (c > 0x7f) return encodeur.encode(texte);
    octets[i] = c;
  }
  return octets;
}

export function octetsAleatoires(nombre: number): Uint8Array {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (!c || typeof c.getRandomValues !== 'function') {
    // Never fall back to Math.random: salts and identifiers must be unguessable.
    throw new Error('Générateur aléatoire sécurisé indisponible sur cet appareil.');
  }
  const octets = new Uint8Array(nombre);
  c.getRandomValues(octets);
  return octets;
}

/** A version-4 UUID built from random bytes, for pages without crypto.randomUUID. */
export function uuidDepuisOctets(octets: Uint8Array): string {
  const b = Uint8Array.from(octets.subarray(0, 16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = versHex(b);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** A random version-4 UUID in lower case. */
export function uuid(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().toLowerCase();
  return uuidDepuisOctets(octetsAleatoires(16));
}
