// CSV exchange of one module: semicolon-separated UTF-8 with a byte order mark,
// readable by spreadsheet programs set to French, and read back by key or label.
// The writer and the reader are exact inverses: quoted cells keep line breaks,
// spaces at their ends and text a spreadsheet would take for a formula.
import type { DefinitionModule, ValeursFiche } from '../../core';
import { protegerCellule } from './csv-formules';

const BOM = '\uFEFF';
export const SEPARATEUR_CSV = ';';
/** Beyond this a cell is not a note any more but a broken or hostile file. */
export const TAILLE_MAX_CELLULE_CARACTERES = 20_000;
/** A module has about ten fields; a row far wider is not one of its files. */
export const MAX_COLONNES_CSV = 200;

export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_ILLISIBLE =
  'Impossible de lire ce fichier CSV. Vérifiez son encodage (UTF-8 ou Windows-1252) et ses colonnes.';

export type ResultatLecture<T> = { ok: true; valeur: T } | { ok: false; message: string };

const TYPES_NOMBRE = new Set(['entier', 'montant', 'calcule']);
const A_ENTOURER = /[;"\r\n]/;
const BLANC = /\s/;

function codeBlanc(code: number): boolean {
  if (code === 32 || (code >= 9 && code <= 13)) return true;
  return code > 127 && BLANC.test(String.fromCharCode(code));
}

/**
 * A number of a number field is written as it is, sign included: a
 * spreadsheet reads "-1500" as a number, never as a formula. Any text goes
 * through the formula guard, then is quoted when the separator, a quote, a
 * line break or a space at either end would otherwise be lost. The tests run
 * on the text before its guard (the mark is none of those characters), which
 * spares a large export a copy of every guarded cell.
 */
function celluleCsv(valeur: unknown, champNombre: boolean): string {
  if (champNombre && typeof valeur === 'number' && Number.isFinite(valeur)) return String(valeur);
  const brut = typeof valeur === 'string' ? valeur : valeur == null ? '' : String(valeur);
  if (brut === '') return '';
  const garde = protegerCellule(brut);
  const entourer =
    A_ENTOURER.test(brut) ||
    (garde === brut && codeBlanc(brut.charCodeAt(0))) ||
    codeBlanc(brut.charCodeAt(brut.length - 1));
  return entourer ? `"${garde.replace(/"/g, '""')}"` : garde;
}

export function ecrireCsv(module: DefinitionModule, fiches: readonly ValeursFiche[]): string {
  const nombres = module.champs.map((c) => TYPES_NOMBRE.has(c.type));
  const lignes = [module.champs.map((c) => celluleCsv(c.libelle, false)).join(SEPARATEUR_CSV)];
  // An array joined once per line: appending cell by cell builds deep
  // strings that cost a third more on a large export.
  const cellules = new Array<string>(module.champs.length);
  for (const fiche of fiches) {
    for (let i = 0; i < module.champs.length; i += 1) {
      cellules[i] = celluleCsv(fiche[module.champs[i].cle], nombres[i]);
    }
    lignes.push(cellules.join(SEPARATEUR_CSV));
  }
  return BOM + lignes.join('\r\n');
}

const deuxChiffres = (n: number): string => String(n).padStart(2, '0');

export function nomFichierCsv(moduleId: string, date: Date = new Date()): string {
  return `${moduleId}-${deuxChiffres(date.getDate())}-${deuxChiffres(date.getMonth() + 1)}-${date.getFullYear()}.csv`;
}

export interface LigneCsv {
  /** The row number a spreadsheet shows for it: the header is row 1, blank rows count. */
  numero: number;
  cellules: string[];
}

export interface TableauCsv {
  entetes: string[];
  lignes: LigneCsv[];
}

function separateurDe(texte: string): string {
  const fin = texte.search(/[\r\n]/);
  const entete = fin < 0 ? texte : texte.slice(0, fin);
  if (entete.includes(';')) return ';';
  // What a spreadsheet writes as "Unicode text".
  if (entete.includes('\t')) return '\t';
  return ',';
}

const estBlanc = (c: string) => c === ' ' || c === '\t' || c === '\u00a0';

/**
 * Reads the whole text into rows. A quote opens a quoted cell only at the
 * start of a cell (spaces aside); inside it two quotes give one and line
 * breaks belong to the cell. Unquoted cells are trimmed; quoted ones are
 * kept exactly. Blank rows (empty cells only) are skipped but keep their number.
 */
export function analyserCsv(texte: string): ResultatLecture<TableauCsv> {
  const source = texte.startsWith(BOM) ? texte.slice(1) : texte;
  const separateur = separateurDe(source);
  const rangees: LigneCsv[] = [];
  let cellules: string[] = [];
  let numero = 1;
  let i = 0;
  const n = source.length;
  const finDeLigne = () => {
    // A spreadsheet writes a formatted but empty row as separators only.
    if (cellules.some((c) => c !== '')) rangees.push({ numero, cellules });
    cellules = [];
    numero += 1;
  };
  while (i <= n) {
    // One cell from position i.
    let j = i;
    while (j < n && estBlanc(source[j]) && source[j] !== separateur) j += 1;
    let cellule: string;
    if (j < n && source[j] === '"') {
      const debutLigne = numero;
      let contenu = '';
      let k = j + 1;
      for (;;) {
        const q = source.indexOf('"', k);
        if (q < 0) {
          return {
            ok: false,
            message: `Impossible de lire ce fichier CSV : guillemet non refermé à la ligne ${debutLigne}.`,
          };
        }
        contenu += source.slice(k, q);
        if (source[q + 1] === '"') {
          contenu += '"';
          k = q + 2;
        } else {
          k = q + 1;
          break;
        }
      }
      // Anything between the closing quote and the separator is kept as it stands.
      let fin = k;
      while (
        fin < n &&
        source[fin] !== separateur &&
        source[fin] !== '\n' &&
        source[fin] !== '\r'
      ) {
        fin += 1;
      }
      cellule = contenu + source.slice(k, fin).trim();
      i = fin;
    } else {
      let fin = i;
      while (
        fin < n &&
        source[fin] !== separateur &&
        source[fin] !== '\n' &&
        source[fin] !== '\r'
      ) {
        fin += 1;
      }
      cellule = source.slice(i, fin).trim();
      i = fin;
    }
    if (cellule.length > TAILLE_MAX_CELLULE_CARACTERES) {
      return {
        ok: false,
        message: `Impossible de lire ce fichier CSV : cellule de plus de 20 000 caractères à la ligne ${numero}.`,
      };
    }
    cellules.push(cellule);
    if (cellules.length > MAX_COLONNES_CSV) {
      return {
        ok: false,
        message: `Impossible de lire ce fichier CSV : la ligne ${numero} compte plus de ${MAX_COLONNES_CSV} cellules, bien plus que les champs d'un module. Aucune ligne importée.`,
      };
    }
    if (i >= n) {
      finDeLigne();
      break;
    }
    const c = source[i];
    if (c === separateur) {
      i += 1;
      continue;
    }
    // A line break: \r\n, \n or a lone \r.
    i += c === '\r' && source[i + 1] === '\n' ? 2 : 1;
    finDeLigne();
  }
  if (rangees.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };
  return { ok: true, valeur: { entetes: rangees[0].cellules, lignes: rangees.slice(1) } };
}
