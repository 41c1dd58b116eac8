// Base64 by the engine's own encoder, or where it has none written straight
// from the bytes into one buffer of ASCII codes: a backup of 10 000 records
// is tens of megabytes, and going through a "binary string" and btoa would
// hold two more copies of it as strings.
const ALPHABET_BASE64 = new TextEncoder().encode(
  'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/',
);
const EGAL = 61;

type OctetsBase64Natif = Uint8Array & { toBase64?: () => string };

export function octetsVersBase64(octets: Uint8Array): string {
  // The engine's own encoder where it has one: tens of times quicker than any loop here.
  const natif = (octets as OctetsBase64Natif).toBase64;
  if (typeof natif === 'function') return natif.call(octets);
  const n = octets.length;
  const sortie = new Uint8Array(Math.ceil(n / 3) * 4);
  const a = ALPHABET_BASE64;
  let p = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (octets[i] << 16) | (octets[i + 1] << 8) | octets[i + 2];
    sortie[p++] = a[v >>> 18];
    sortie[p++] = a[(v >>> 12) & 63];
    sortie[p++] = a[(v >>> 6) & 63];
    sortie[p++] = a[v & 63];
  }
  if (i < n) {
    const v = (octets[i] << 16) | (i + 1 < n ? octets[i + 1] << 8 : 0);
    sortie[p++] = a[v >>> 18];
    sortie[p++] = a[(v >>> 12) & 63];
    sortie[p++] = i + 1 < n ? a[(v >>> 6) & 63] : EGAL;
    sortie[p++] = EGAL;
  }
  // Every code is ASCII, which UTF-8 decodes as itself on the engine's fast path.
  return new TextDecoder().decode(sortie);
}

export function texteVersBase64(texte: string): string {
  return octetsVersBase64(new TextEncoder().encode(texte));
}

export function base64VersOctets(base64: string): Uint8Array<ArrayBuffer> {
  const binaire = atob(base64.replace(/\s+/g, ''));
  const octets = new Uint8Array(new ArrayBuffer(binaire.length));
  for (let i = 0; i < binaire.length; i += 1) octets[i] = binaire.charCodeAt(i);
  return octets;
}

/** Folder name from the display name: accents dropped, only safe characters kept. */
export function nomDossierApplication(nom: string): string {
  const nettoye = nom
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim();
  return nettoye || 'KALVOR';
}

export const NOM_APPLICATION = 'KALVOR Quorvane';
export const dossierApplication = nomDossierApplication(NOM_APPLICATION);
