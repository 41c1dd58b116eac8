// Shapes shared by the document builders and the three renderers (on-screen
// sheet, PDF, print page). Every text is already formatted when it gets here.
import type { Structure } from '../types';

export type { Structure } from '../types';
import type { ModeOfficielKalvor } from './certificat/types';

export type Orientation = 'portrait' | 'landscape';
export type TypeDocument = 'fiche' | 'liste' | 'vierge';
export type AlignementH = 'left' | 'center' | 'right';
export type AlignementV = 'top' | 'middle' | 'bottom';
export type Densite = 'compact' | 'normal' | 'confort';

export interface AlignementCellule {
  h: AlignementH;
  v: AlignementV;
  pad: Densite;
}

export interface PaireFiche {
  libelle: string;
  valeur: string;
  estMontant?: boolean;
  pleineLargeur?: boolean;
}

export interface SectionDocument {
  titre: string;
  paragraphes: string[];
  points?: string[];
  encadre?: 'simple' | 'juridique';
}

/** A picture drawn by the page (a pitch), printed under the label/value boxes. */
export interface IllustrationSvg {
  /** A whole SVG document whose texts are already escaped. */
  svg: string;
  largeurPt: number;
  hauteurPt: number;
  /** Text alternative on screen. */
  description: string;
}

export interface OptionsDocument {
  titre: string;
  sousTitre?: string;
  reference?: string;
  dateDocument: string;
  structure: Structure;
  orientation: Orientation;
  pairesFiche?: PaireFiche[];
  illustrationSvg?: IllustrationSvg;
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements: AlignementH[];
  alignementsEntetes?: AlignementCellule[];
  alignementsCellules?: AlignementCellule[][];
  densiteTableau?: Densite;
  sections?: SectionDocument[];
  mentionSommeEnLettres?: string;
  signable: boolean;
  /** Set on a certificate or diploma: the maker's layout replaces the ordinary one. */
  modeOfficielKalvor?: ModeOfficielKalvor;
}

/** The parts of a catalogue field the documents read. */
export interface ChampSource {
  readonly cle: string;
  readonly libelle: string;
  readonly type: string;
}

/** The parts of a catalogue module the documents read. */
export interface ModuleSource {
  readonly id: string;
  readonly nom: string;
  readonly table: string;
  readonly objetCentral: string;
  readonly champs: readonly ChampSource[];
  readonly colonnes: readonly string[];
}

export type FicheSource = Record<string, unknown>;
