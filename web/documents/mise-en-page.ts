// Per-module table layout: horizontal/vertical alignment and cell margins per
// column and per cell, with a global density. Stored for the whole device.
import { stockageLocal, type Stockage } from './preferences-orientation';
import type { AlignementCellule, AlignementH, AlignementV, Densite } from './types';

export const CLE_MISE_EN_PAGE = 'kalvor-table-align-v1';
export const LIGNE_ENTETE = '__header__';

export interface SurchargeAlignement {
  h?: AlignementH;
  v?: AlignementV;
  pad?: Densite;
}

export interface MiseEnPageTableau {
  densiteGlobale: Densite;
  colonnes: Record<string, SurchargeAlignement>;
  cellules: Record<string, SurchargeAlignement>;
}

const VALEURS_H: readonly string[] = ['left', 'center', 'right'];
const VALEURS_V: readonly string[] = ['top', 'middle', 'bottom'];
const VALEURS_PAD: readonly string[] = ['compact', 'normal', 'confort'];

export function miseEnPageParDefaut(): MiseEnPageTableau {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

export function cleCellule(idLigne: string, cleChamp: string): string {
  return `${idLigne}::${cleChamp}`;
}

export function estDensite(valeur: unknown): valeur is Densite {
  return typeof valeur === 'string' && VALEURS_PAD.includes(valeur);
}

/** Keeps only known values; returns null when nothing valid is left. */
export function nettoyerSurcharge(brute: unknown): SurchargeAlignement | null {
  if (!brute || typeof brute !== 'object' || Array.isArray(brute)) return null;
  const source = brute as Record<string, unknown>;
  const resultat: SurchargeAlignement = {};
  if (typeof source.h === 'string' && VALEURS_H.includes(source.h)) {
    resultat.h = source.h as AlignementH;
  }
  if (typeof source.v === 'string' && VALEURS_V.includes(source.v)) {
    resultat.v = source.v as AlignementV;
  }
  if (estDensite(source.pad)) resultat.pad = source.pad;
  return Object.keys(resultat).length > 0 ? resultat : null;
}

function nettoyerTable(brute: unknown): Record<string, SurchargeAlignement> {
  const resultat: Record<string, SurchargeAlignement> = {};
  if (!brute || typeof brute !== 'object' || Array.isArray(brute)) return resultat;
  for (const [cle, valeur] of Object.entries(brute as Record<string, unknown>)) {
    const surcharge = nettoyerSurcharge(valeur);
    if (surcharge) resultat[cle] = surcharge;
  }
  return resultat;
}

export function nettoyerMiseEnPage(brute: unknown): MiseEnPageTableau {
  if (!brute || typeof brute !== 'object' || Array.isArray(brute)) return miseEnPageParDefaut();
  const source = brute as Record<string, unknown>;
  return {
    densiteGlobale: estDensite(source.densiteGlobale) ? source.densiteGlobale : 'normal',
    colonnes: nettoyerTable(source.colonnes),
    cellules: nettoyerTable(source.cellules),
  };
}

function lireCarte(stockage: Stockage | null): Record<string, unknown> {
  try {
    const texte = stockage?.getItem(CLE_MISE_EN_PAGE);
    const brut: unknown = texte ? JSON.parse(texte) : null;
    if (brut && typeof brut === 'object' && !Array.isArray(brut)) {
      return brut as Record<string, unknown>;
    }
  } catch {
    // Unreadable content reads as no layout at all.
  }
  return {};
}

export function lireMiseEnPage(
  moduleId: string,
  stockage: Stockage | null = stockageLocal(),
): MiseEnPageTableau {
  return nettoyerMiseEnPage(lireCarte(stockage)[moduleId]);
}

export function ecrireMiseEnPage(
  moduleId: string,
  miseEnPage: MiseEnPageTableau,
  stockage: Stockage | null = stockageLocal(),
): MiseEnPageTableau {
  const propre = nettoyerMiseEnPage(miseEnPage);
  const carte = lireCarte(stockage);
  carte[moduleId] = propre;
  try {
    stockage?.setItem(CLE_MISE_EN_PAGE, JSON.stringify(carte));
  } catch {
    // A refused write still applies to the current display.
  }
  return propre;
}

export function reinitialiserMiseEnPage(
  moduleId: string,
  stockage: Stockage | null = stockageLocal(),
): MiseEnPageTableau {
  return ecrireMiseEnPage(moduleId, miseEnPageParDefaut(), stockage);
}

function fusionner(
  table: Record<string, SurchargeAlignement>,
  cle: string,
  partielle: SurchargeAlignement,
): Record<string, SurchargeAlignement> {
  const suite = { ...table };
  const surcharge = nettoyerSurcharge({ ...table[cle], ...partielle });
  if (surcharge) suite[cle] = surcharge;
  else delete suite[cle];
  return suite;
}

export function definirSurchargeCellule(
  miseEnPage: MiseEnPageTableau,
  idLigne: string,
  cleChamp: string,
  partielle: SurchargeAlignement,
): MiseEnPageTableau {
  return {
    ...miseEnPage,
    cellules: fusionner(miseEnPage.cellules, cleCellule(idLigne, cleChamp), partielle),
  };
}

export function definirSurchargeColonne(
  miseEnPage: MiseEnPageTableau,
  cleChamp: string,
  partielle: SurchargeAlignement,
): MiseEnPageTableau {
  return { ...miseEnPage, colonnes: fusionner(miseEnPage.colonnes, cleChamp, partielle) };
}

export function definirDensite(miseEnPage: MiseEnPageTableau, densite: Densite): MiseEnPageTableau {
  return { ...miseEnPage, densiteGlobale: estDensite(densite) ? densite : 'normal' };
}

const FRAGMENTS_CALCULE_DROITE = [
  'total',
  'reste',
  'valeur',
  'montant',
  'cout',
  'recette',
  'solde',
  'net',
  'brut',
  'prix',
  'part',
  'ecart',
  'arriere',
  'avance',
  'moyenne',
  'note',
  'taux',
  'qte',
  'quantite',
  'nb',
  'nombre',
];
const FRAGMENTS_AUTRE_DROITE = [
  'montant',
  'prix',
  'total',
  'reste',
  'solde',
  'tarif',
  'cout',
  'recette',
  'salaire',
  'frais',
  'ecolage',
  'acompte',
  'versement',
  'qte',
  'quantite',
  'moyenne',
];
const PREFIXES_CENTRE = [
  'code',
  'ref',
  'reference',
  'numero',
  'num',
  'matricule',
  'immatriculation',
  'prefixe',
  'identifiant',
];

/** Horizontal alignment of a column when nobody customised it. */
export function alignementParDefaut(cleChamp: string, type: string | undefined): AlignementH {
  const cle = cleChamp.toLowerCase();
  const contient = (fragments: string[]): boolean => fragments.some((f) => cle.includes(f));
  if (type === 'montant' || type === 'decimal' || type === 'entier') return 'right';
  if (type === 'calcule' ? contient(FRAGMENTS_CALCULE_DROITE) : contient(FRAGMENTS_AUTRE_DROITE)) {
    return 'right';
  }
  if (type === 'date' || type === 'statut') return 'center';
  // "id" only as a whole word at the start, so "identite" or "idee" stay left.
  if (PREFIXES_CENTRE.some((p) => cle.startsWith(p)) || /^id(?![a-z0-9])/.test(cle)) {
    return 'center';
  }
  if (['date', 'statut', 'etat'].some((f) => cle.includes(f))) return 'center';
  return 'left';
}

export function resoudreAlignement(
  miseEnPage: MiseEnPageTableau,
  idLigne: string,
  cleChamp: string,
  type: string | undefined,
): AlignementCellule {
  const cellule = miseEnPage.cellules[cleCellule(idLigne, cleChamp)] ?? {};
  const colonne = miseEnPage.colonnes[cleChamp] ?? {};
  return {
    h: cellule.h ?? colonne.h ?? alignementParDefaut(cleChamp, type),
    v: cellule.v ?? colonne.v ?? 'middle',
    pad: cellule.pad ?? colonne.pad ?? miseEnPage.densiteGlobale ?? 'normal',
  };
}

export function nombrePersonnalisations(miseEnPage: MiseEnPageTableau): number {
  return (
    Object.keys(miseEnPage.cellules).length +
    Object.keys(miseEnPage.colonnes).length +
    (miseEnPage.densiteGlobale !== 'normal' ? 1 : 0)
  );
}

/** "Alignement" followed by the number of customisations when there are any. */
export function libelleBoutonAlignement(miseEnPage: MiseEnPageTableau): string {
  const n = nombrePersonnalisations(miseEnPage);
  return n > 0 ? `Alignement (${n})` : 'Alignement';
}

/** CSS padding of a cell on screen and in the print page. */
export const MARGES_CSS: Readonly<Record<Densite, string>> = {
  compact: '6px 9px',
  normal: '10px 12px',
  confort: '14px 16px',
};
