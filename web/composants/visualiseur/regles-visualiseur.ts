// Pure rules of the A4 viewer: sheet sizes, pagination of the HTML sheets
// and the zoom and fit arithmetic, kept apart so tests call them directly.
import type { OptionsDocument, Orientation, PlanPages } from '../../documents';

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
export const PAS_ZOOM = 0.12;
export const ECART_ZOOM_MIN = 0.004;
export const MARGE_SCENE_PX = 20;
export const DIMENSION_MIN_SCENE_PX = 240;
export const LIGNES_PAR_PAGE: Readonly<Record<Orientation, number>> = {
  portrait: 18,
  landscape: 12,
};
export const LARGEUR_MAX_IMAGE_PX: Readonly<Record<Orientation, number>> = {
  portrait: 1200,
  landscape: 1400,
};

export function tailleFeuillePx(orientation: Orientation): { largeur: number; hauteur: number } {
  return orientation === 'landscape'
    ? { largeur: 1123, hauteur: 794 }
    : { largeur: 794, hauteur: 1123 };
}

export type ModeAjustement = 'width' | 'page' | 'manual';

export interface PageFeuille {
  /** Index of the first row of the page in the whole table. */
  debut: number;
  lignes: string[][];
  derniere: boolean;
  /** The identity heading and title (the first page of the paper). */
  entete: boolean;
  /** Indices of the sheet's label/value boxes and of the sections on this page. */
  paires: number[];
  sections: number[];
  illustration: boolean;
  totaux: boolean;
  somme: boolean;
  signature: boolean;
}

const indices = (n: number): number[] => Array.from({ length: n }, (_, i) => i);

/** A sheet with pairs, sections or a certificate is a single page holding every row. */
export function paginerLignes(
  doc: Pick<OptionsDocument, 'lignes' | 'pairesFiche' | 'sections' | 'orientation'>,
  avecCertificat = false,
): PageFeuille[] {
  const lignes = doc.lignes ?? [];
  const page = (debut: number, rangs: string[][], derniere: boolean): PageFeuille => ({
    debut,
    lignes: rangs,
    derniere,
    entete: true,
    paires: indices(doc.pairesFiche?.length ?? 0),
    sections: indices(doc.sections?.length ?? 0),
    illustration: true,
    totaux: derniere,
    somme: derniere,
    signature: derniere,
  });
  const unePage =
    avecCertificat || (doc.sections?.length ?? 0) > 0 || (doc.pairesFiche?.length ?? 0) > 0;
  if (unePage || lignes.length === 0) return [page(0, lignes, true)];
  const parPage = LIGNES_PAR_PAGE[doc.orientation === 'landscape' ? 'landscape' : 'portrait'];
  const pages: PageFeuille[] = [];
  for (let debut = 0; debut < lignes.length; debut += parPage) {
    const fin = Math.min(lignes.length, debut + parPage);
    pages.push(page(debut, lignes.slice(debut, fin), fin === lignes.length));
  }
  return pages;
}

/**
 * The sheets of a document cut as its PDF is: each page holds the rows and
 * pieces the PDF's layout put on that page. Rows stay in order, so a page's
 * rows are one run of the table.
 */
export function pagesDuPlan(
  doc: Pick<OptionsDocument, 'lignes' | 'pairesFiche' | 'sections'>,
  plan: PlanPages,
): PageFeuille[] {
  const lignes = doc.lignes ?? [];
  const total = Math.max(1, plan.total);
  const surPage = (liste: readonly number[], n: number): number[] =>
    liste.flatMap((p, i) => (p === n ? [i] : []));
  return indices(total).map((n) => {
    const rangs = surPage(plan.lignes, n);
    const debut = rangs.length > 0 ? rangs[0] : 0;
    return {
      debut,
      lignes: rangs.map((r) => lignes[r] ?? []),
      derniere: n === total - 1,
      entete: n === 0,
      paires: surPage(plan.paires, n).filter((i) => i < (doc.pairesFiche?.length ?? 0)),
      sections: surPage(plan.sections, n).filter((i) => i < (doc.sections?.length ?? 0)),
      illustration: plan.illustration === n,
      totaux: plan.totaux === n,
      somme: plan.somme === n,
      signature: plan.signature === n,
    };
  });
}

export function nombrePages(nbImages: number, pages: readonly PageFeuille[]): number {
  return Math.max(1, nbImages > 0 ? nbImages : pages.length);
}

export function bornerPage(index: number, total: number): number {
  return Math.min(Math.max(0, index), Math.max(0, total - 1));
}

const arrondi = (n: number, decimales: number): number => {
  const f = 10 ** decimales;
  return Math.round(n * f) / f;
};

export function borneZoom(zoom: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
}

export function zoomPlus(zoom: number): number {
  return arrondi(Math.min(ZOOM_MAX, zoom + PAS_ZOOM), 3);
}

export function zoomMoins(zoom: number): number {
  return arrondi(Math.max(ZOOM_MIN, zoom - PAS_ZOOM), 3);
}

export function pourcentageZoom(zoom: number): string {
  return `${Math.round(zoom * 100)} %`;
}

export interface MesureScene {
  largeurScene: number;
  hauteurScene: number;
  largeurFeuille: number;
  hauteurContenu: number;
}

/** The zoom a fit mode asks for, or null in manual mode. Never enlarges past 100 %. */
export function zoomAjuste(mode: ModeAjustement, m: MesureScene): number | null {
  if (mode === 'manual') return null;
  const largeur = Math.max(DIMENSION_MIN_SCENE_PX, m.largeurScene - MARGE_SCENE_PX);
  const hauteur = Math.max(DIMENSION_MIN_SCENE_PX, m.hauteurScene - MARGE_SCENE_PX);
  const brut =
    mode === 'width'
      ? Math.min(1, arrondi(largeur / m.largeurFeuille, 4))
      : arrondi(
          Math.min(1, largeur / m.largeurFeuille, hauteur / Math.max(1, m.hauteurContenu)),
          4,
        );
  return borneZoom(brut);
}

/** Adopts a fitted zoom only when it moved noticeably, so resizes do not jitter. */
export function zoomAdopte(actuel: number, propose: number | null): number {
  if (propose === null) return actuel;
  return Math.abs(propose - actuel) > ECART_ZOOM_MIN ? propose : actuel;
}

/** A page the phone drew, as the viewer shows it. */
export interface ImagePage {
  dataUrl: string;
  widthPx: number;
  heightPx: number;
}

/** The drawn pages of the phone's answer; anything unreadable is left out. */
export function lireImages(pages: unknown[]): ImagePage[] {
  return pages.flatMap((p) => {
    if (!p || typeof p !== 'object') return [];
    const page = p as Record<string, unknown>;
    if (typeof page.dataUrl !== 'string') return [];
    return [
      {
        dataUrl: page.dataUrl,
        widthPx: Number(page.widthPx) || 1,
        heightPx: Number(page.heightPx) || 1,
      },
    ];
  });
}
