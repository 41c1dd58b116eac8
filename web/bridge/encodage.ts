// Base64 through bounded slices: String.fromCharCode.apply on a whole
// multi-megabyte PDF would exceed the engine's limit on call arguments.

export const TAILLE_TRANCHE_BASE64_OCTETS = 32768;

export function octetsVersBase64(octets: Uint8Array): string {
  let binaire = '';
  for (let debut = 0; debut < octets.length; debut += TAILLE_TRANCHE_BASE64_OCTETS) {
    const tranche = octets.subarray(debut, debut + TAILLE_TRANCHE_BASE64_OCTETS);
    binaire += String.fromCharCode.apply(null, Array.from(tranche));
  }
  return btoa(binaire);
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
