// Fixed A4 page metrics of the two orientations and their labels.
import type { Orientation } from './types';

export interface MetriquesPage {
  largeurPt: number;
  hauteurPt: number;
  largeurUtilePt: number;
  margePt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
}

export const METRIQUES_PAGE: Readonly<Record<Orientation, Readonly<MetriquesPage>>> = {
  portrait: {
    largeurPt: 595.28,
    hauteurPt: 841.89,
    largeurUtilePt: 539,
    margePt: 28,
    margeCssMm: 12,
    maxColonnes: 6,
    maxChampsVierge: 5,
    taillePolicePt: 9,
  },
  landscape: {
    largeurPt: 841.89,
    hauteurPt: 595.28,
    largeurUtilePt: 786,
    margePt: 28,
    margeCssMm: 10,
    maxColonnes: 9,
    maxChampsVierge: 8,
    taillePolicePt: 8.5,
  },
};

export function metriquesPage(orientation: Orientation): Readonly<MetriquesPage> {
  return METRIQUES_PAGE[orientation === 'landscape' ? 'landscape' : 'portrait'];
}

export const LIBELLE_ORIENTATION: Readonly<Record<Orientation, string>> = {
  portrait: 'Portrait (A4 vertical)',
  landscape: 'Paysage (A4 horizontal)',
};

export const LIBELLE_ORIENTATION_COURT: Readonly<Record<Orientation, string>> = {
  portrait: 'A4 Portrait',
  landscape: 'A4 Paysage',
};

export const NOM_ORIENTATION: Readonly<Record<Orientation, string>> = {
  portrait: 'Portrait',
  landscape: 'Paysage',
};

export const TAILLE_FEUILLE_MM: Readonly<Record<Orientation, string>> = {
  portrait: '210 × 297 mm',
  landscape: '297 × 210 mm',
};
