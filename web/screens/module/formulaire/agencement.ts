// Places the form's fields: rows of width shares on wide screens, half or
// third columns on phones. Pure functions of the catalogue so that tests can
// check every module's layout without a browser.
import type { DefinitionChamp } from '../../../core';
import { estCleTelephone, libelleCourt } from './libelles';

export type ProfilLargeur = 'pleine_largeur' | 'compact' | 'modere' | 'genereux' | 'etendu';
export type ColonneTelephone = 'half' | 'third' | 'full';

export interface PlaceChamp {
  cle: string;
  poids: number;
  profil: ProfilLargeur;
  /** Share of the row's width, in percent. */
  ratioPct: number;
  ligne: number;
}

const POIDS_PLEINE_LARGEUR = 100;
const MAX_CHAMPS_PAR_LIGNE = 4;
const POIDS_MAX_LIGNE = 100;
/** A lone short field may squeeze into the row above up to this sum. */
const POIDS_MAX_REMONTEE = 115;
const POIDS_MAX_ISOLE = 30;
const PART_MIN_PCT = 10;
const TOURS_MAX_REPRISE = 4;
const LONGUEUR_MAX_OPTION_COURTE = 24;
const LARGEUR_MAX_DEMI_EM = 9.6;
const LARGEUR_MAX_TIERS_EM = 6.8;

const TYPES_MODERES = new Set(['date', 'montant', 'calcule', 'statut']);

function optionLongue(champ: DefinitionChamp): boolean {
  return (champ.options ?? []).some((o) => o.length > LONGUEUR_MAX_OPTION_COURTE);
}

export function profilChamp(champ: DefinitionChamp): { profil: ProfilLargeur; poids: number } {
  const cle = champ.cle.toLowerCase();
  const contient = (...mots: string[]): boolean => mots.some((m) => cle.includes(m));
  if (champ.type === 'textarea') return { profil: 'pleine_largeur', poids: 100 };
  if (champ.type === 'entier') return { profil: 'compact', poids: 10 };
  if (TYPES_MODERES.has(champ.type)) return { profil: 'modere', poids: 20 };
  if (cle.startsWith('code_')) return { profil: 'modere', poids: 20 };
  if (champ.type === 'select') {
    return optionLongue(champ) || contient('poste', 'categorie', 'rubrique')
      ? { profil: 'genereux', poids: 30 }
      : { profil: 'modere', poids: 20 };
  }
  if (contient('responsable', 'designation')) return { profil: 'etendu', poids: 40 };
  if (contient('lieu', 'poste')) return { profil: 'genereux', poids: 30 };
  if (estCleTelephone(champ.cle) || champ.court) return { profil: 'modere', poids: 20 };
  return { profil: 'genereux', poids: 30 };
}

interface Element {
  cle: string;
  poids: number;
  profil: ProfilLargeur;
}

const somme = (ligne: Element[]): number => ligne.reduce((t, e) => t + e.poids, 0);
const estPleineLargeur = (ligne: Element[]): boolean =>
  ligne.length === 1 && ligne[0].poids === POIDS_PLEINE_LARGEUR;

function emballer(elements: Element[]): Element[][] {
  const lignes: Element[][] = [];
  let courante: Element[] = [];
  for (const e of elements) {
    if (e.poids === POIDS_PLEINE_LARGEUR) {
      if (courante.length) lignes.push(courante);
      lignes.push([e]);
      courante = [];
      continue;
    }
    if (
      courante.length >= MAX_CHAMPS_PAR_LIGNE ||
      (courante.length > 0 && somme(courante) + e.poids > POIDS_MAX_LIGNE)
    ) {
      lignes.push(courante);
      courante = [];
    }
    courante.push(e);
  }
  if (courante.length) lignes.push(courante);
  return lignes;
}

// A field left alone on its row looks like a mistake: pull it up, or give it
// a companion from the row above.
function equilibrer(lignes: Element[][]): Element[][] {
  let i = 1;
  while (i < lignes.length) {
    const ligne = lignes[i];
    const precedente = lignes[i - 1];
    if (ligne.length === 1 && ligne[0].poids <= POIDS_MAX_ISOLE && !estPleineLargeur(precedente)) {
      if (
        precedente.length < MAX_CHAMPS_PAR_LIGNE &&
        somme(precedente) + ligne[0].poids <= POIDS_MAX_REMONTEE
      ) {
        precedente.push(ligne[0]);
        lignes.splice(i, 1);
        continue;
      }
      if (precedente.length >= 2) {
        ligne.unshift(precedente.pop()!);
      }
    }
    i += 1;
  }
  return lignes;
}

/** Width shares in whole percents summing to 100, none below 10 (when possible). */
export function partsLigne(poids: readonly number[]): number[] {
  if (poids.length === 1) return [100];
  const total = poids.reduce((t, p) => t + p, 0);
  if (total === 100) return [...poids];
  const exactes = poids.map((p) => (p / total) * 100);
  const parts = exactes.map((x) => Math.max(PART_MIN_PCT, Math.floor(x)));
  let ecart = 100 - parts.reduce((t, p) => t + p, 0);
  if (ecart > 0) {
    const ordre = poids
      .map((p, i) => ({ i, frac: exactes[i] - Math.floor(exactes[i]), p }))
      .sort((a, b) => b.frac - a.frac || b.p - a.p || a.i - b.i)
      .map((x) => x.i);
    for (let k = 0; ecart > 0; k = (k + 1) % ordre.length, ecart -= 1) parts[ordre[k]] += 1;
  }
  for (let tour = 0; ecart < 0 && tour < TOURS_MAX_REPRISE; tour += 1) {
    const ordre = parts
      .map((p, i) => ({ p, i }))
      .sort((a, b) => b.p - a.p || a.i - b.i)
      .map((x) => x.i);
    for (const i of ordre) {
      if (ecart >= 0) break;
      if (parts[i] > PART_MIN_PCT) {
        parts[i] -= 1;
        ecart += 1;
      }
    }
  }
  return parts;
}

/** Wide-screen rows (768 px and more), in field order. */
export function agencementLarge(champs: readonly DefinitionChamp[]): PlaceChamp[][] {
  const elements = champs.map((c) => ({ cle: c.cle, ...profilChamp(c) }));
  return equilibrer(emballer(elements)).map((ligne, numero) => {
    const parts = partsLigne(ligne.map((e) => e.poids));
    return ligne.map((e, i) => ({ ...e, ratioPct: parts[i], ligne: numero }));
  });
}

const LARGEUR_CARACTERES: ReadonlyArray<[RegExp, number]> = [
  [/[MW@#%]/, 0.9],
  [/[ilI1!.,;:'’|()[\] ]/, 0.31],
  [/[A-ZÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ]/, 0.66],
  [/[mw]/, 0.76],
  [/[frtj\-/]/, 0.41],
];

/** Rough rendered width of a label in em, enough to decide whether it fits half a phone. */
export function estimerLargeurLibelle(texte: string): number {
  let total = 0;
  for (const c of texte) {
    const trouve = LARGEUR_CARACTERES.find(([motif]) => motif.test(c));
    total += trouve ? trouve[1] : 0.54;
  }
  return Math.round(total * 100) / 100;
}

function texteCourt(champ: DefinitionChamp): boolean {
  if (champ.cle.toLowerCase().includes('designation')) return false;
  return Boolean(champ.auto) || estCleTelephone(champ.cle) || Boolean(champ.court);
}

function largeurLibelle(champ: DefinitionChamp, devise: string): number {
  return estimerLargeurLibelle(libelleCourt(champ, devise) + (champ.obligatoire ? ' *' : ''));
}

export function peutEtreDemi(champ: DefinitionChamp, devise: string): boolean {
  const typeAdmis =
    ['date', 'montant', 'entier', 'calcule', 'statut'].includes(champ.type) ||
    (champ.type === 'select' && !optionLongue(champ)) ||
    (champ.type === 'texte' && texteCourt(champ));
  return typeAdmis && largeurLibelle(champ, devise) <= LARGEUR_MAX_DEMI_EM;
}

export function peutEtreTiers(champ: DefinitionChamp, devise: string): boolean {
  return (
    peutEtreDemi(champ, devise) &&
    ['entier', 'montant', 'calcule'].includes(champ.type) &&
    largeurLibelle(champ, devise) <= LARGEUR_MAX_TIERS_EM
  );
}

/** Phone columns (639 px and less), keyed by field. */
export function agencementTelephone(
  champs: readonly DefinitionChamp[],
  devise: string,
): Record<string, ColonneTelephone> {
  const resultat: Record<string, ColonneTelephone> = {};
  let enAttente: DefinitionChamp | null = null;
  let i = 0;
  while (i < champs.length) {
    const champ = champs[i];
    const trio = champs.slice(i, i + 3);
    if (
      !enAttente &&
      trio.length === 3 &&
      trio.every((c) => c.type === champ.type && peutEtreTiers(c, devise))
    ) {
      for (const c of trio) resultat[c.cle] = 'third';
      i += 3;
      continue;
    }
    if (peutEtreDemi(champ, devise)) {
      if (enAttente) {
        resultat[enAttente.cle] = 'half';
        resultat[champ.cle] = 'half';
        enAttente = null;
      } else {
        enAttente = champ;
      }
    } else {
      if (enAttente) resultat[enAttente.cle] = 'full';
      enAttente = null;
      resultat[champ.cle] = 'full';
    }
    i += 1;
  }
  if (enAttente) resultat[enAttente.cle] = 'full';
  return resultat;
}
