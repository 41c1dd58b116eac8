// Sort keys of list columns. The list sorts numbers as numbers, French dates
// by year, month and day, and text in French collation. Each record also
// stores the key of its module's default sort column, indexed, so that the
// first screen of a list can be read in order without reading the table.
import { estChampMontant } from '../format';
import type { DefinitionChamp, DefinitionModule, ValeursFiche } from './catalogue-types';

/** The stored, indexed member holding the default-sort key (hidden from reads). */
export const CLE_TRI_DEFAUT = 'cle_tri_defaut';

export type GenreTri = 'nombre' | 'date' | 'texte';

export function genreTri(champ: DefinitionChamp | undefined): GenreTri {
  if (champ && (estChampMontant(champ) || champ.type === 'entier')) return 'nombre';
  return champ?.type === 'date' ? 'date' : 'texte';
}

export function texteTri(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  return typeof valeur === 'object' ? JSON.stringify(valeur) : String(valeur);
}

/** Empty or unreadable numbers sort as 0, as the list shows them. */
export function nombreTri(valeur: unknown): number {
  if (valeur === undefined || valeur === null || valeur === '') return 0;
  const n = Number(valeur);
  return Number.isFinite(n) ? n : 0;
}

const DATE_FR = /^(\d{2})\/(\d{2})\/(\d{4})$/;

/** "JJ/MM/AAAA" as "AAAA-MM-JJ", which sorts as text; anything else as itself. */
export function dateTri(valeur: unknown): string {
  const texte = texteTri(valeur);
  const m = DATE_FR.exec(texte);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : texte;
}

/**
 * The indexed key of a record for its module's default sort. For text it is
 * the collation's first level (letters without accents or case), so the
 * index order never contradicts the list's French order; records the index
 * cannot tell apart are ordered by the list itself.
 */
export function cleTriDefaut(module: DefinitionModule, fiche: ValeursFiche): number | string {
  const colonne = module.triDefaut.colonne;
  const valeur = fiche[colonne];
  switch (genreTri(module.champs.find((c) => c.cle === colonne))) {
    case 'nombre':
      return nombreTri(valeur);
    case 'date':
      return dateTri(valeur);
    default:
      return texteTri(valeur)
        .normalize('NFD')
        .replace(/[\u0300-\u036f]/g, '')
        .toLowerCase();
  }
}
