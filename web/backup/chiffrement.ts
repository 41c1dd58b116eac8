// The encrypted backup file: PBKDF2-SHA-256 turns the pass phrase into an
// AES-256-GCM key, and the envelope carries the salt, the IV and the
// ciphertext (tag included) as lists of byte values in indented JSON.
import { ITERATIONS_PBKDF2, octetsAleatoires } from '../security';

export const VERSION_ENVELOPPE = 1;
export const ALGORITHME = 'AES-256-GCM';
export const KDF = 'PBKDF2-SHA-256';
export const OCTETS_SEL_SAUVEGARDE = 16;
export const OCTETS_IV = 12;
export const LONGUEUR_MIN_PHRASE = 6;

/**
 * Largest backup file read. Every content byte takes up to 9 bytes in the
 * file (a number per indented line, 8.6 on average), so this admits about
 * 18 MB of records and pictures, where 10 000 records take some 5 MB and
 * each picture at most a few. A larger file is refused before any parsing
 * or derivation, and the export never writes one.
 */
export const TAILLE_MAX_SAUVEGARDE_OCTETS = 150 * 1024 * 1024;

export const MESSAGE_PHRASE_COURTE = 'La phrase secrète doit contenir au moins 6 caractères.';
export const MESSAGE_RESTAURATION_ECHEC =
  'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
export const MESSAGE_AES_ABSENT =
  "Le chiffrement AES-256-GCM n'est pas disponible dans cette page : ouvrez l'application sur l'ordinateur principal pour exporter ou restaurer une sauvegarde.";
export const MESSAGE_FICHIER_TROP_GROS = `Fichier de sauvegarde trop volumineux : la limite est de ${TAILLE_MAX_SAUVEGARDE_OCTETS / (1024 * 1024)} Mo.`;

/** An export whose file the restore would refuse: said instead of saving a useless file. */
export function messageSauvegardeTropGrosse(octetsFichier: number): string {
  const mo = (o: number) => Math.ceil(o / (1024 * 1024));
  return `Sauvegarde impossible : le fichier ferait ${mo(octetsFichier)} Mo, au-delà des ${mo(TAILLE_MAX_SAUVEGARDE_OCTETS)} Mo qu'une restauration accepte. Des visuels plus légers (logo, signature, cachet) réduisent sa taille.`;
}

export interface EnveloppeSauvegarde {
  version: number;
  algorithme: string;
  kdf: string;
  iterations: number;
  sel: number[];
  iv: number[];
  donnees: number[];
}

/** An error whose text is shown to the user as it is. */
export class ErreurSauvegarde extends Error {}

const encodeur = new TextEncoder();

/** Web Crypto's subtle interface, or a clear refusal when the page has none. */
export function subtleAes(): SubtleCrypto {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  const subtle = c && typeof c.subtle === 'object' ? c.subtle : undefined;
  if (!subtle || typeof subtle.encrypt !== 'function' || typeof subtle.deriveKey !== 'function') {
    throw new ErreurSauvegarde(MESSAGE_AES_ABSENT);
  }
  return subtle;
}

/** Pass phrases are counted in characters as typed (an emoji counts one). */
export function phraseAssezLongue(phrase: string): boolean {
  return [...phrase].length >= LONGUEUR_MIN_PHRASE;
}

async function deriverCle(
  subtle: SubtleCrypto,
  phrase: string,
  sel: Uint8Array<ArrayBuffer>,
  iterations: number,
): Promise<CryptoKey> {
  const base = await subtle.importKey('raw', encodeur.encode(phrase), 'PBKDF2', false, [
    'deriveKey',
  ]);
  return subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

/** The envelope with its byte lists kept as bytes, as the export writes it. */
export interface EnveloppeOctets {
  iterations: number;
  sel: Uint8Array;
  iv: Uint8Array;
  donnees: Uint8Array;
}

/** Encrypts the compact JSON of `contenu` with a fresh salt and IV. */
export async function chiffrerEnOctets(
  contenu: unknown,
  phrase: string,
  iterations: number = ITERATIONS_PBKDF2,
): Promise<EnveloppeOctets> {
  const subtle = subtleAes();
  const sel = Uint8Array.from(octetsAleatoires(OCTETS_SEL_SAUVEGARDE));
  const iv = Uint8Array.from(octetsAleatoires(OCTETS_IV));
  const cle = await deriverCle(subtle, phrase, sel, iterations);
  const clair = encodeur.encode(JSON.stringify(contenu));
  const donnees = new Uint8Array(
    await subtle.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, cle, clair),
  );
  return { iterations, sel, iv, donnees };
}

export async function chiffrerSauvegarde(
  contenu: unknown,
  phrase: string,
  iterations: number = ITERATIONS_PBKDF2,
): Promise<EnveloppeSauvegarde> {
  const e = await chiffrerEnOctets(contenu, phrase, iterations);
  return {
    version: VERSION_ENVELOPPE,
    algorithme: ALGORITHME,
    kdf: KDF,
    iterations: e.iterations,
    sel: Array.from(e.sel),
    iv: Array.from(e.iv),
    donnees: Array.from(e.donnees),
  };
}

// The decimal digits of every byte value, three slots each, and how many.
const CHIFFRES = new Uint8Array(256 * 3);
const NOMBRE_CHIFFRES = new Uint8Array(256);
for (let n = 0; n < 256; n++) {
  const texte = String(n);
  NOMBRE_CHIFFRES[n] = texte.length;
  for (let j = 0; j < texte.length; j++) CHIFFRES[n * 3 + j] = texte.charCodeAt(j);
}

const OUVRE = encodeur.encode('[\n');
const FERME = encodeur.encode('\n  ]');
const VIDE = encodeur.encode('[]');
const ESPACE = 0x20;
const VIRGULE = 0x2c;
const SAUT = 0x0a;
/** Four spaces read as one little-endian 32-bit word. */
const QUATRE_ESPACES = ESPACE * 0x01010101;

/** Size of one byte list written by ecrireListeOctets. */
function tailleListeOctets(m: Uint8Array): number {
  if (m.length === 0) return VIDE.length;
  // "[\n", each line (four spaces and the digits) and ",\n" between them, then "\n  ]".
  let taille = OUVRE.length + FERME.length + 6 * m.length - 2;
  for (let k = 0; k < m.length; k++) taille += NOMBRE_CHIFFRES[m[k]];
  return taille;
}

/**
 * Writes one byte list as indented JSON at `debut` and returns the end. Its
 * own function with only local variables, and each line written by direct
 * stores without an inner loop: this runs once per byte of a backup, and a
 * position shared with a closure would be read and written through memory
 * at every byte.
 */
function ecrireListeOctets(sortie: Uint8Array, debut: number, m: Uint8Array): number {
  let p = debut;
  if (m.length === 0) {
    sortie.set(VIDE, p);
    return p + VIDE.length;
  }
  sortie.set(OUVRE, p);
  p += OUVRE.length;
  for (let k = 0; k < m.length; k++) {
    if (k > 0) {
      sortie[p] = VIRGULE;
      sortie[p + 1] = SAUT;
      p += 2;
    }
    sortie[p] = ESPACE;
    sortie[p + 1] = ESPACE;
    sortie[p + 2] = ESPACE;
    sortie[p + 3] = ESPACE;
    const v = m[k];
    const c = v * 3;
    const nombre = NOMBRE_CHIFFRES[v];
    sortie[p + 4] = CHIFFRES[c];
    if (nombre > 1) sortie[p + 5] = CHIFFRES[c + 1];
    if (nombre > 2) sortie[p + 6] = CHIFFRES[c + 2];
    p += 4 + nombre;
  }
  sortie.set(FERME, p);
  return p + FERME.length;
}

/**
 * The file's bytes, exactly the UTF-8 of `texteEnveloppe` of the same
 * envelope, written straight into one buffer: a backup of 10 000 records has
 * millions of byte values, which the generic indented JSON writer and an array
 * of numbers would turn slow and heavy.
 */
export function fichierEnveloppe(e: EnveloppeOctets): Uint8Array {
  const morceaux: (string | Uint8Array)[] = [
    `{\n  "version": ${VERSION_ENVELOPPE},\n  "algorithme": ${JSON.stringify(ALGORITHME)},\n  "kdf": ${JSON.stringify(KDF)},\n  "iterations": ${e.iterations},\n  "sel": `,
    e.sel,
    ',\n  "iv": ',
    e.iv,
    ',\n  "donnees": ',
    e.donnees,
    '\n}',
  ];
  const textes = morceaux.map((m) => (typeof m === 'string' ? encodeur.encode(m) : m));
  let taille = 0;
  morceaux.forEach((m, i) => {
    if (typeof m === 'string') {
      taille += textes[i].length;
    } else {
      taille += tailleListeOctets(m);
    }
  });
  const sortie = new Uint8Array(taille);
  let p = 0;
  morceaux.forEach((m, i) => {
    if (typeof m === 'string') {
      sortie.set(textes[i], p);
      p += textes[i].length;
    } else {
      p = ecrireListeOctets(sortie, p, m);
    }
  });
  return sortie;
}

function octets(valeur: unknown, longueur?: number): Uint8Array<ArrayBuffer> {
  if (valeur instanceof Uint8Array && (longueur === undefined || valeur.length === longueur)) {
    // Read from the file into bytes already: used as they are, not copied.
    return valeur.buffer instanceof ArrayBuffer
      ? new Uint8Array(valeur.buffer, valeur.byteOffset, valeur.length)
      : Uint8Array.from(valeur);
  }
  if (!Array.isArray(valeur) || (longueur !== undefined && valeur.length !== longueur)) {
    throw new ErreurSauvegarde(MESSAGE_RESTAURATION_ECHEC);
  }
  const sortie = new Uint8Array(valeur.length);
  for (let i = 0; i < valeur.length; i++) {
    const n: unknown = valeur[i];
    if (typeof n !== 'number' || !Number.isInteger(n) || n < 0 || n > 255) {
      throw new ErreurSauvegarde(MESSAGE_RESTAURATION_ECHEC);
    }
    sortie[i] = n;
  }
  return sortie;
}

/**
 * Decrypts an envelope and parses its content. A wrong phrase, a damaged or a
 * foreign file all raise the same message: they cannot be told apart.
 */
export async function dechiffrerSauvegarde(enveloppe: unknown, phrase: string): Promise<unknown> {
  const subtle = subtleAes();
  if (!enveloppe || typeof enveloppe !== 'object' || Array.isArray(enveloppe)) {
    throw new ErreurSauvegarde(MESSAGE_RESTAURATION_ECHEC);
  }
  const e = enveloppe as Partial<Record<keyof EnveloppeSauvegarde, unknown>>;
  const sel = octets(e.sel);
  const iv = octets(e.iv, OCTETS_IV);
  const donnees = octets(e.donnees);
  const iterations =
    typeof e.iterations === 'number' && Number.isInteger(e.iterations) && e.iterations > 0
      ? e.iterations
      : ITERATIONS_PBKDF2;
  let clair: ArrayBuffer;
  try {
    const cle = await deriverCle(subtle, phrase, sel, iterations);
    clair = await subtle.decrypt({ name: 'AES-GCM', iv, tagLength: 128 }, cle, donnees);
  } catch {
    throw new ErreurSauvegarde(MESSAGE_RESTAURATION_ECHEC);
  }
  try {
    return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(clair)) as unknown;
  } catch {
    throw new ErreurSauvegarde(MESSAGE_RESTAURATION_ECHEC);
  }
}

/** The file text: the envelope with an indentation of two spaces. */
export function texteEnveloppe(enveloppe: EnveloppeSauvegarde): string {
  return JSON.stringify(enveloppe, null, 2);
}

/** Size of a chosen file, checked before it is even read. */
export function verifierTailleSauvegarde(octetsFichier: number): string | null {
  return octetsFichier > TAILLE_MAX_SAUVEGARDE_OCTETS ? MESSAGE_FICHIER_TROP_GROS : null;
}

/** A backup file as read: its bytes, as the settings screen reads it, or its text. */
export type FichierSauvegarde = string | Uint8Array;

const CLE_DONNEES = encodeur.encode('"donnees"');
const CROCHET_OUVRANT = 0x5b;
const CROCHET_FERMANT = 0x5d;
const DEUX_POINTS = 0x3a;

function estBlanc(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
}

/**
 * First position of `motif` in `o`, or -1. The engine's own byte search jumps
 * from one candidate first byte to the next: in a backup only a few quotes
 * come before the key, then millions of digits that are never looked at here.
 */
function premierePosition(o: Uint8Array, motif: Uint8Array): number {
  for (let i = o.indexOf(motif[0]); i >= 0; i = o.indexOf(motif[0], i + 1)) {
    if (i + motif.length > o.length) return -1;
    let j = 1;
    while (j < motif.length && o[i + j] === motif[j]) j++;
    if (j === motif.length) return i;
  }
  return -1;
}

/**
 * The numbers of a JSON list of bytes between `debut` and `fin` (brackets
 * excluded), read straight from the file's bytes into bytes; null when the
 * text is anything else than integers 0-255 written as JSON writes them,
 * separated by commas. The result starts at the size an indented file needs
 * (about eight characters a value) and grows for compact ones, so the file's
 * size is never allocated a second time.
 */
function lireListeOctets(o: Uint8Array, debut: number, fin: number): Uint8Array | null {
  let sortie = new Uint8Array(((fin - debut) >> 3) + 16);
  let n = 0;
  let i = debut;
  // A value at a time: blanks, digits, blanks, then a comma or the end.
  for (;;) {
    while (i < fin && estBlanc(o[i])) i++;
    if (i === fin) {
      if (n > 0) return null; // a comma with no value after it
      break;
    }
    let valeur = o[i++] - 48;
    if (valeur < 0 || valeur > 9) return null;
    if (valeur === 0) {
      if (i < fin && o[i] >= 48 && o[i] <= 57) return null; // leading zero: not JSON
    } else {
      while (i < fin && o[i] >= 48 && o[i] <= 57) {
        valeur = valeur * 10 + (o[i++] - 48);
        if (valeur > 255) return null;
      }
    }
    if (n === sortie.length) {
      const plus = new Uint8Array(sortie.length * 2);
      plus.set(sortie);
      sortie = plus;
    }
    sortie[n++] = valeur;
    while (i < fin && estBlanc(o[i])) i++;
    if (i === fin) break;
    if (o[i++] !== VIRGULE) return null;
  }
  return sortie.slice(0, n);
}

/**
 * The list as the indented writers lay it ("[\n    12,\n    0\n  ]", as
 * here and as the JSON writer with two spaces does), read a line at a time
 * with its blanks checked as one word; null on any other layout, which the
 * general reading then takes. `debut` is just after the "[", `fin` at the "]".
 */
function lireListeIndentee(o: Uint8Array, debut: number, fin: number): Uint8Array | null {
  if (o[debut] !== SAUT) return null;
  const vue = new DataView(o.buffer, o.byteOffset, o.length);
  // Every line takes at least seven bytes: four spaces, a digit, and ",\n" or "\n".
  const sortie = new Uint8Array(Math.floor((fin - debut) / 7) + 1);
  let n = 0;
  let i = debut + 1;
  for (;;) {
    if (i + 5 > fin || vue.getUint32(i, true) !== QUATRE_ESPACES) return null;
    i += 4;
    let v = o[i++] - 48;
    if (v < 0 || v > 9) return null;
    let c = o[i] - 48;
    if (c >= 0 && c <= 9) {
      if (v === 0) return null; // leading zero: not JSON
      v = v * 10 + c;
      c = o[++i] - 48;
      if (c >= 0 && c <= 9) {
        v = v * 10 + c;
        i++;
        if (v > 255) return null;
      }
    }
    sortie[n++] = v;
    if (o[i] !== VIRGULE) break;
    if (o[i + 1] !== SAUT) return null;
    i += 2;
  }
  // A fourth digit or anything else than "\n  " before the "]" is refused here.
  if (i + 3 !== fin || o[i] !== SAUT || o[i + 1] !== ESPACE || o[i + 2] !== ESPACE) return null;
  // A view, not a copy: fresh megabytes cost more to touch than the loop above.
  return sortie.subarray(0, n);
}

/**
 * The envelope with its `donnees` list read straight from the file's bytes
 * (millions of numbers in a large backup, never an array of numbers nor a
 * text of the whole file); null when the file is laid out otherwise.
 */
function lireEnveloppeRapide(o: Uint8Array): unknown {
  // A "donnees" found anywhere else than as the key (a text value) fails the
  // check below, and the plain JSON reading takes over.
  const cle = premierePosition(o, CLE_DONNEES);
  if (cle < 0) return null;
  // Between the key and the list: blanks around exactly one colon.
  let debut = cle + CLE_DONNEES.length;
  let deuxPoints = 0;
  for (; debut < o.length && o[debut] !== CROCHET_OUVRANT; debut++) {
    if (o[debut] === DEUX_POINTS) deuxPoints++;
    else if (!estBlanc(o[debut])) return null;
  }
  if (deuxPoints !== 1 || debut >= o.length) return null;
  const fin = o.indexOf(CROCHET_FERMANT, debut);
  if (fin < 0) return null;
  const donnees = lireListeIndentee(o, debut + 1, fin) ?? lireListeOctets(o, debut + 1, fin);
  if (!donnees) return null;
  const decodeur = new TextDecoder();
  let reste: unknown;
  try {
    reste = JSON.parse(
      `${decodeur.decode(o.subarray(0, debut))}[]${decodeur.decode(o.subarray(fin + 1))}`,
    );
  } catch {
    return null;
  }
  if (
    reste &&
    typeof reste === 'object' &&
    Array.isArray((reste as { donnees?: unknown }).donnees) &&
    (reste as { donnees: unknown[] }).donnees.length === 0
  ) {
    return { ...reste, donnees };
  }
  return null;
}

/**
 * Parses a backup file; too large or not JSON raise a user message. The
 * usual layout is read on the bytes (see lireEnveloppeRapide); anything
 * unusual takes the plain JSON reading, and a misread file fails the
 * authenticated decryption anyway.
 */
export function lireEnveloppe(fichier: FichierSauvegarde): unknown {
  // A character is at least one byte in the file, so this never lets an oversized file through.
  if (fichier.length > TAILLE_MAX_SAUVEGARDE_OCTETS) {
    throw new ErreurSauvegarde(MESSAGE_FICHIER_TROP_GROS);
  }
  const o = typeof fichier === 'string' ? encodeur.encode(fichier) : fichier;
  if (o.length > TAILLE_MAX_SAUVEGARDE_OCTETS) {
    throw new ErreurSauvegarde(MESSAGE_FICHIER_TROP_GROS);
  }
  const rapide = lireEnveloppeRapide(o);
  if (rapide) return rapide;
  try {
    return JSON.parse(
      typeof fichier === 'string' ? fichier : new TextDecoder().decode(o),
    ) as unknown;
  } catch {
    throw new ErreurSauvegarde(MESSAGE_RESTAURATION_ECHEC);
  }
}

export function nomFichierSauvegarde(ms: number = Date.now()): string {
  return `qvn-sauvegarde-${ms}.kalvor.json`;
}
