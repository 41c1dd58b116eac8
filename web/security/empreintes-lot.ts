// Journal digests computed many at a time in the WebAssembly SHA-256: the
// chain check of a long journal spends most of its hashing time calling a
// JavaScript digest once per entry. Texts are copied end to end into the
// module, hashed in one call, and each digest is compared, character by
// character, with the hex text the entry stores.
import { hashEntree, PREFIXE_CHAINE_V2, VERSION_CHAINE, type EntreeJournalChainee } from '../core';

interface ExportsLot {
  memory: WebAssembly.Memory;
  adresse_lot(): number;
  adresse_fins_lot(): number;
  adresse_hex_lot(): number;
  max_octets_lot(): number;
  max_textes_lot(): number;
  hacher_lot(n: number): number;
}

/** Index of the first entry whose stored digest is not its text's, or -1. */
export type PremiereEmpreinteFausse = (page: readonly EntreeJournalChainee[]) => number;

/** The same answer computed one entry at a time in JavaScript. */
export const premiereEmpreinteFausseJs: PremiereEmpreinteFausse = (page) =>
  page.findIndex((e) => hashEntree(e) !== e.hash_courant);

const encodeur = new TextEncoder();

/** The chained fields in the order the chained text joins them. */
const CHAMPS = [
  'hash_precedent',
  'horodatage',
  'utilisateur',
  'action',
  'cible',
  'details',
] as const;

/** A field as the join of the chained text writes it (null and undefined as ''). */
function texteChamp(e: EntreeJournalChainee, champ: (typeof CHAMPS)[number]): string {
  const v: unknown = e[champ];
  return typeof v === 'string' ? v : v == null ? '' : String(v);
}

/**
 * Writes the UTF-8 bytes of `texte` at `position` and returns the position
 * after them. Journal texts are nearly always ASCII, copied byte for byte:
 * far cheaper than an encoder call per field. The first other character hands
 * the rest of the text to the encoder.
 */
function ecrireUtf8(texte: string, lot: Uint8Array, position: number): number {
  for (let i = 0; i < texte.length; i++) {
    const c = texte.charCodeAt(i);
    if (c > 0x7f)
      return position + i + encodeur.encodeInto(texte.slice(i), lot.subarray(position + i)).written;
    lot[position + i] = c;
  }
  return position + texte.length;
}

/** The chained text of `e` written at `position` (as `texteChaine` makes it), or -1 when it may not fit. */
function ecrireTexteChaine(e: EntreeJournalChainee, lot: Uint8Array, position: number): number {
  const champs = CHAMPS.map((c) => texteChamp(e, c));
  // Version 2 writes "v2", then "|<length>:" before each field.
  const v2 = e.version_chaine === VERSION_CHAINE;
  const entetes = v2 ? champs.map((t) => `|${t.length}:`) : [];
  let longueur = v2 ? PREFIXE_CHAINE_V2.length : CHAMPS.length - 1;
  for (const t of champs) longueur += t.length;
  for (const t of entetes) longueur += t.length;
  // UTF-8 takes at most 3 bytes per UTF-16 unit.
  if (position + longueur * 3 > lot.length) return -1;
  let p = position;
  if (v2) p = ecrireUtf8(PREFIXE_CHAINE_V2, lot, p);
  for (let k = 0; k < champs.length; k++) {
    if (v2) p = ecrireUtf8(entetes[k], lot, p);
    else if (k > 0) lot[p++] = 0x7c; // '|'
    p = ecrireUtf8(champs[k], lot, p);
  }
  return p;
}

/** Whether 64 hex characters at `position` in `hex` spell `attendu`. */
function memeHex(hex: Uint8Array, position: number, attendu: string): boolean {
  if (attendu.length !== 64) return false;
  for (let j = 0; j < 64; j++) if (hex[position + j] !== attendu.charCodeAt(j)) return false;
  return true;
}

/**
 * A checker backed by one instance of the compiled SHA-256 module (compiled
 * once by the page, which hands it to workers), or undefined where
 * WebAssembly cannot run: the caller then keeps the JavaScript digest.
 */
export async function creerVerificateurEmpreintes(
  module: WebAssembly.Module | undefined,
): Promise<PremiereEmpreinteFausse | undefined> {
  if (!module) return undefined;
  let e: ExportsLot;
  try {
    const instance = await WebAssembly.instantiate(module);
    e = instance.exports as unknown as ExportsLot;
  } catch {
    return undefined;
  }
  const maxOctets = e.max_octets_lot();
  const maxTextes = e.max_textes_lot();
  return (page) => {
    // The memory never grows, so these views stay valid between calls.
    const lot = new Uint8Array(e.memory.buffer, e.adresse_lot(), maxOctets);
    const fins = new Uint32Array(e.memory.buffer, e.adresse_fins_lot(), maxTextes);
    const hex = new Uint8Array(e.memory.buffer, e.adresse_hex_lot(), maxTextes * 64);
    let debut = 0;
    while (debut < page.length) {
      let n = 0;
      let octets = 0;
      // Fill the batch while the next text surely fits.
      while (debut + n < page.length && n < maxTextes) {
        const fin = ecrireTexteChaine(page[debut + n], lot, octets);
        if (fin < 0) break;
        octets = fin;
        fins[n++] = octets;
      }
      if (n === 0) {
        // One text larger than the whole batch: hashed on its own here.
        if (hashEntree(page[debut]) !== page[debut].hash_courant) return debut;
        debut++;
        continue;
      }
      if (e.hacher_lot(n) !== 1) throw new Error('Empreintes du journal impossibles à calculer.');
      for (let k = 0; k < n; k++) {
        if (!memeHex(hex, 64 * k, page[debut + k].hash_courant)) return debut + k;
      }
      debut += n;
    }
    return -1;
  };
}
