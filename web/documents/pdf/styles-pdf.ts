// The look shared by every generated PDF: colours, measures, table padding
// and the fonts chosen from those the library holds.
import type { AlignementCellule, Densite, OptionsDocument } from '../types';

export const COULEURS = {
  accent: '#1D3F91',
  or: '#E8A808',
  texte: '#111318',
  attenue: '#475569',
  ardoise: '#334155',
  gris: '#5A6070',
  grisMoyen: '#64748B',
  grille: '#94A3B8',
  cadre: '#64748B',
  grilleClaire: '#CBD5E1',
  ligneOmbree: '#F8FAFC',
  fondMontant: '#EEF2FF',
  fondTotaux: '#E4E7EC',
  fondJuridique: '#FFFBEB',
} as const;

export const PART_BANDEAU_ACCENT = 0.74;
export const MARGE_BAS_PT = 42;
export const LARGEUR_BLOC_SIGNATURE_PT = 240;

/** Loose node type: the library's own typings describe another major version. */
export type NoeudPdf = Record<string, unknown>;
export type DefinitionPdf = Record<string, unknown>;

export const PADDING_PDF: Readonly<Record<Densite, { h: number; v: number }>> = {
  compact: { h: 3.5, v: 3 },
  normal: { h: 5, v: 4.8 },
  confort: { h: 7.5, v: 7.2 },
};
const PADDING_H_MIN_PORTRAIT = 3.5;

export interface PolicesPdf {
  famille: string;
  fichiers: Record<string, Record<'normal' | 'bold' | 'italics' | 'bolditalics', string>>;
}

/** Roboto unless the font file also carries Inter; missing styles fall back to the regular file. */
export function choisirPolices(fichiersDisponibles: readonly string[]): PolicesPdf {
  const dispo = new Set(fichiersDisponibles);
  const famille = dispo.has('Inter-Regular.ttf') ? 'Inter' : 'Roboto';
  const noms =
    famille === 'Inter'
      ? ['Inter-Regular.ttf', 'Inter-Bold.ttf', 'Inter-Italic.ttf', 'Inter-BoldItalic.ttf']
      : ['Roboto-Regular.ttf', 'Roboto-Medium.ttf', 'Roboto-Italic.ttf', 'Roboto-MediumItalic.ttf'];
  const [normal, ...autres] = noms;
  const ou = (nom: string): string => (dispo.has(nom) ? nom : normal);
  return {
    famille,
    fichiers: {
      [famille]: {
        normal,
        bold: ou(autres[0]),
        italics: ou(autres[1]),
        bolditalics: ou(autres[2]),
      },
    },
  };
}

export function taillePoliceTableau(
  orientation: OptionsDocument['orientation'],
  n: number,
): number {
  if (orientation === 'landscape') return n >= 8 ? 8 : 8.5;
  return n >= 6 ? 8.2 : 9;
}

export function paddingTableau(
  orientation: OptionsDocument['orientation'],
  densite: Densite,
): { h: number; v: number } {
  const base = PADDING_PDF[densite] ?? PADDING_PDF.normal;
  if (orientation !== 'portrait') return { ...base };
  return { h: Math.max(PADDING_H_MIN_PORTRAIT, base.h - 0.5), v: base.v };
}

/** Vertical placement through cell margins: [left, top, right, bottom]. */
export function margeVerticale(a: Partial<AlignementCellule> | undefined): number[] {
  const pad = a?.pad ?? 'normal';
  const b = pad === 'confort' ? 4 : pad === 'compact' ? 1.5 : 2.5;
  switch (a?.v ?? 'middle') {
    case 'top':
      return [0, 0, 0, 2 * b];
    case 'bottom':
      return [0, 2 * b, 0, 0];
    default:
      return pad === 'confort' ? [0, b, 0, b] : [0, 0, 0, 0];
  }
}

/**
 * Equal column widths as shares of the whole width. The library widens a
 * '*' column to its longest word and gives every other '*' column the same,
 * so one long address or date run could push a table past the page edge;
 * a share is kept as it is, and a word longer than its column wraps inside it.
 */
export function partsEgales(n: number): string[] {
  return Array<string>(n).fill(`${100 / n}%`);
}
