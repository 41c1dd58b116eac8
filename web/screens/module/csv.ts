// CSV exchange of one module: semicolon-separated UTF-8 with a byte order mark,
// readable by spreadsheet programs set to French, and read back by key or label.
import type { DefinitionModule, ValeursFiche } from '../../core';

const BOM = '\uFEFF';
export const SEPARATEUR_CSV = ';';
/** Beyond this a cell is not a note any more but a broken or hostile file. */
export const TAILLE_MAX_CELLULE_CARACTERES = 20_000;
export const TAILLE_MAX_FICHIER_OCTETS = 20 * 1024 * 1024;

export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_ILLISIBLE =
  "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";

function celluleCsv(valeur: unknown): string {
  const texte = valeur === undefined || valeur === null ? '' : String(valeur);
  return /[;"\r\n]/.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

export function ecrireCsv(module: DefinitionModule, fiches: readonly ValeursFiche[]): string {
  const lignes = [module.champs.map((c) => celluleCsv(c.libelle)).join(SEPARATEUR_CSV)];
  for (const fiche of fiches) {
    lignes.push(module.champs.map((c) => celluleCsv(fiche[c.cle])).join(SEPARATEUR_CSV));
  }
  return BOM + lignes.join('\r\n');
}

const deuxChiffres = (n: number): string => String(n).padStart(2, '0');

export function nomFichierCsv(moduleId: string, date: Date = new Date()): string {
  return `${moduleId}-${deuxChiffres(date.getDate())}-${deuxChiffres(date.getMonth() + 1)}-${date.getFullYear()}.csv`;
}

export type ResultatLecture<T> = { ok: true; valeur: T } | { ok: false; message: string };

/**
 * Strict UTF-8: a file saved in another encoding is refused rather than
 * imported with mangled accents.
 */
export function decoderCsv(octets: ArrayBuffer | Uint8Array): ResultatLecture<string> {
  if (octets.byteLength > TAILLE_MAX_FICHIER_OCTETS) {
    return { ok: false, message: 'Fichier CSV trop volumineux (20 Mo au plus).' };
  }
  try {
    return { ok: true, valeur: new TextDecoder('utf-8', { fatal: true }).decode(octets) };
  } catch {
    return { ok: false, message: MESSAGE_CSV_ILLISIBLE };
  }
}

/** Cells of one line, or null when a quoted part is never closed. */
export function decouperLigne(ligne: string, separateur: string): string[] | null {
  const cellules: string[] = [];
  let courante = '';
  let entreGuillemets = false;
  for (let i = 0; i < ligne.length; i += 1) {
    const c = ligne[i];
    if (entreGuillemets) {
      if (c === '"') {
        if (ligne[i + 1] === '"') {
          courante += '"';
          i += 1;
        } else {
          entreGuillemets = false;
        }
      } else {
        courante += c;
      }
    } else if (c === '"') {
      entreGuillemets = true;
    } else if (c === separateur) {
      cellules.push(courante.trim());
      courante = '';
    } else {
      courante += c;
    }
  }
  if (entreGuillemets) return null;
  cellules.push(courante.trim());
  return cellules;
}

export interface TableauCsv {
  entetes: string[];
  lignes: string[][];
}

/** The whole file is checked before anything is saved, so a bad line writes nothing. */
export function analyserCsv(texte: string): ResultatLecture<TableauCsv> {
  const sansBom = texte.startsWith(BOM) ? texte.slice(1) : texte;
  const lignes = sansBom
    .split('\n')
    .map((l) => (l.endsWith('\r') ? l.slice(0, -1) : l))
    .filter((l) => l.trim() !== '');
  if (lignes.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };
  const separateur = lignes[0].includes(';') ? ';' : ',';
  const tableau: string[][] = [];
  for (let i = 0; i < lignes.length; i += 1) {
    const cellules = decouperLigne(lignes[i], separateur);
    if (!cellules) {
      return {
        ok: false,
        message: `Impossible de lire ce fichier CSV : guillemet non refermé à la ligne ${i + 1}.`,
      };
    }
    if (cellules.some((c) => c.length > TAILLE_MAX_CELLULE_CARACTERES)) {
      return {
        ok: false,
        message: `Impossible de lire ce fichier CSV : cellule de plus de 20 000 caractères à la ligne ${i + 1}.`,
      };
    }
    tableau.push(cellules);
  }
  return { ok: true, valeur: { entetes: tableau[0], lignes: tableau.slice(1) } };
}

function nombreCsv(cellule: string): number {
  const texte = cellule.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.');
  if (texte === '') return 0;
  const n = Number(texte);
  return Number.isFinite(n) ? n : 0;
}

const SUFFIXE_CODE = /^(.*-)(\d{4})$/;

/**
 * Generated codes end with the clock's last four millisecond digits, so rows
 * read in the same millisecond would all get one code. Later ones step the
 * suffix on until the code is new within this file.
 */
function codeUnique(code: string, dejaPris: Set<string>): string {
  const m = SUFFIXE_CODE.exec(code);
  let resultat = code;
  for (let pas = 1; m && dejaPris.has(resultat) && pas < 10_000; pas += 1) {
    resultat = m[1] + String((Number(m[2]) + pas) % 10_000).padStart(4, '0');
  }
  dejaPris.add(resultat);
  return resultat;
}

/**
 * Records to create from the file's rows. Rows are not held to the form's
 * rules, except that counts and amounts may not be negative: a negative stock
 * or payment would silently falsify every total.
 */
export function fichesDepuisCsv(
  module: DefinitionModule,
  tableau: TableauCsv,
): ResultatLecture<ValeursFiche[]> {
  const champsParColonne = tableau.entetes.map((entete) => {
    const e = entete.toLowerCase();
    return module.champs.find((c) => c.cle.toLowerCase() === e || c.libelle.toLowerCase() === e);
  });
  const fiches: ValeursFiche[] = [];
  const codesGeneres = new Set<string>();
  for (let n = 0; n < tableau.lignes.length; n += 1) {
    const cellules = tableau.lignes[n];
    const fiche: ValeursFiche = { est_exemple: false };
    for (let i = 0; i < champsParColonne.length; i += 1) {
      const champ = champsParColonne[i];
      if (!champ || i >= cellules.length) continue;
      if (champ.type === 'entier' || champ.type === 'montant') {
        const valeur = nombreCsv(cellules[i]);
        if (valeur < 0) {
          return {
            ok: false,
            message: `Ligne ${n + 2} : le champ « ${champ.libelle} » ne peut pas être négatif. Aucune ligne importée.`,
          };
        }
        fiche[champ.cle] = valeur;
      } else {
        fiche[champ.cle] = cellules[i];
      }
    }
    for (const champ of module.champs) {
      if (champ.type === 'calcule' && champ.calcule) fiche[champ.cle] = champ.calcule(fiche);
      else if (champ.auto && (fiche[champ.cle] === undefined || fiche[champ.cle] === '')) {
        const valeur = champ.auto();
        fiche[champ.cle] = champ.cle.startsWith('code_')
          ? codeUnique(valeur, codesGeneres)
          : valeur;
      }
    }
    fiches.push(fiche);
  }
  return { ok: true, valeur: fiches };
}
