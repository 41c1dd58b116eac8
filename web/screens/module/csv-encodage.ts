// Which encoding a CSV file was written in, read from its bytes, never from
// its name. A spreadsheet set to French on Windows saves "CSV" in
// Windows-1252 and "CSV UTF-8" with a byte order mark; both are common.
// Bytes that form valid UTF-8 are UTF-8 (a Windows-1252 accented text almost
// never does); anything else is read as Windows-1252, which has a character
// for every byte.
import type { ResultatLecture } from './csv';

/** Twenty times a full season's file; past it the file is not a module's. */
export const TAILLE_MAX_FICHIER_CSV_OCTETS = 20 * 1024 * 1024;

export type EncodageCsv = 'utf-8-bom' | 'utf-8' | 'windows-1252' | 'utf-16le' | 'utf-16be';

export const LIBELLE_ENCODAGE: Record<EncodageCsv, string> = {
  'utf-8-bom': 'UTF-8 (avec BOM)',
  'utf-8': 'UTF-8',
  'windows-1252': 'Windows-1252',
  'utf-16le': 'UTF-16',
  'utf-16be': 'UTF-16',
};

export interface TexteCsv {
  texte: string;
  encodage: EncodageCsv;
}

export function messageFichierTropVolumineux(octets: number): string {
  const mo = (octets / (1024 * 1024)).toLocaleString('fr-FR', { maximumFractionDigits: 1 });
  return `Fichier CSV trop volumineux (${mo} Mo) : 20 Mo au plus. Aucune ligne importée.`;
}

// The 32 characters Windows-1252 puts where ISO-8859-1 has control codes
// (0x80–0x9F); the five unassigned bytes keep their control code, as browsers
// do. Written out because some TextDecoder builds read the label as plain
// ISO-8859-1 and would drop "€", "œ" and "’".
const WINDOWS_1252_80_9F =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

function decoderWindows1252(octets: Uint8Array): string {
  const morceaux: string[] = [];
  const TRANCHE = 8192;
  for (let debut = 0; debut < octets.length; debut += TRANCHE) {
    const codes = Array.from(octets.subarray(debut, debut + TRANCHE), (o) =>
      o >= 0x80 && o <= 0x9f ? WINDOWS_1252_80_9F.charCodeAt(o - 0x80) : o,
    );
    morceaux.push(String.fromCharCode(...codes));
  }
  return morceaux.join('');
}

function decoder(octets: Uint8Array, encodage: string): string | null {
  try {
    return new TextDecoder(encodage, { fatal: true, ignoreBOM: true }).decode(octets);
  } catch {
    return null;
  }
}

export function decoderCsv(donnees: ArrayBuffer | Uint8Array): ResultatLecture<TexteCsv> {
  if (donnees.byteLength > TAILLE_MAX_FICHIER_CSV_OCTETS) {
    return { ok: false, message: messageFichierTropVolumineux(donnees.byteLength) };
  }
  const octets = donnees instanceof Uint8Array ? donnees : new Uint8Array(donnees);
  const [a, b, c] = octets;
  const avec = (encodage: EncodageCsv, debut: number, nom: string): ResultatLecture<TexteCsv> => {
    const texte = decoder(octets.subarray(debut), nom);
    return texte === null
      ? {
          ok: false,
          message: `Impossible de lire ce fichier CSV : il s'annonce en ${LIBELLE_ENCODAGE[encodage]} mais ses octets n'en sont pas. Aucune ligne importée.`,
        }
      : { ok: true, valeur: { texte, encodage } };
  };
  if (a === 0xef && b === 0xbb && c === 0xbf) return avec('utf-8-bom', 3, 'utf-8');
  if (a === 0xff && b === 0xfe) return avec('utf-16le', 2, 'utf-16le');
  if (a === 0xfe && b === 0xff) return avec('utf-16be', 2, 'utf-16be');
  const utf8 = decoder(octets, 'utf-8');
  if (utf8 !== null) return { ok: true, valeur: { texte: utf8, encodage: 'utf-8' } };
  return { ok: true, valeur: { texte: decoderWindows1252(octets), encodage: 'windows-1252' } };
}
