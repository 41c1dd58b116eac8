// The rows the list shows: status filter, accent-insensitive search over every
// member, and the column sort. Built in two stages so that a keystroke only
// filters an already sorted index (10 000 rows must fit in one frame).
import type { DefinitionModule, SensTri, ValeursFiche } from '../catalogue-types';
import { estChampMontant } from '../formulaire/formats';

export const FILTRE_TOUS = 'TOUS';

export function normaliserRecherche(texte: string): string {
  return texte
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .trim();
}

function enTexte(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  return typeof valeur === 'object' ? JSON.stringify(valeur) : String(valeur);
}

/** Every member of the record, envelope included, as one searchable text. */
export function texteRecherche(fiche: ValeursFiche): string {
  return normaliserRecherche(Object.values(fiche).map(enTexte).join(' '));
}

/** Records as loaded: most recently written first, records without a date last. */
export function ordreChargement(fiches: readonly ValeursFiche[]): ValeursFiche[] {
  return [...fiches].sort((a, b) => {
    const ma = typeof a.modifie_le === 'string' ? a.modifie_le : null;
    const mb = typeof b.modifie_le === 'string' ? b.modifie_le : null;
    if (ma === mb) return 0;
    if (ma === null) return 1;
    if (mb === null) return -1;
    return ma < mb ? 1 : -1;
  });
}

export interface LigneIndexee {
  fiche: ValeursFiche;
  texte: string;
  statut: string;
}

const COLLATEUR = new Intl.Collator('fr');
const DATE_FR = /^(\d{2})\/(\d{2})\/(\d{4})$/;

function nombreTri(valeur: unknown): number {
  if (valeur === undefined || valeur === null || valeur === '') return 0;
  const n = Number(valeur);
  return Number.isFinite(n) ? n : 0;
}

function cleDate(valeur: unknown): string {
  const texte = enTexte(valeur);
  const m = DATE_FR.exec(texte);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : texte;
}

/** Sorts (stable; ties keep their incoming order in both directions) and precomputes search texts. */
export function indexerLignes(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  colonne: string,
  sens: SensTri,
): LigneIndexee[] {
  const champ = module.champs.find((c) => c.cle === colonne);
  const signe = sens === 'desc' ? -1 : 1;
  const base = fiches.map((fiche, rang) => ({ fiche, rang }));
  if (champ && (estChampMontant(champ) || champ.type === 'entier')) {
    const cles = base.map((b) => nombreTri(b.fiche[colonne]));
    base.sort((a, b) => signe * (cles[a.rang] - cles[b.rang]) || a.rang - b.rang);
  } else if (champ?.type === 'date') {
    const cles = base.map((b) => cleDate(b.fiche[colonne]));
    base.sort((a, b) => {
      const x = cles[a.rang];
      const y = cles[b.rang];
      return (x === y ? 0 : x < y ? -signe : signe) || a.rang - b.rang;
    });
  } else {
    const cles = base.map((b) => enTexte(b.fiche[colonne]));
    base.sort((a, b) => signe * COLLATEUR.compare(cles[a.rang], cles[b.rang]) || a.rang - b.rang);
  }
  return base.map(({ fiche }) => ({
    fiche,
    texte: texteRecherche(fiche),
    statut: enTexte(fiche.statut),
  }));
}

export function filtrerLignes(
  index: readonly LigneIndexee[],
  filtre: string,
  recherche: string,
): ValeursFiche[] {
  const motif = normaliserRecherche(recherche);
  const resultat: ValeursFiche[] = [];
  for (const ligne of index) {
    if (filtre !== FILTRE_TOUS && ligne.statut !== filtre) continue;
    if (motif !== '' && !ligne.texte.includes(motif)) continue;
    resultat.push(ligne.fiche);
  }
  return resultat;
}

export interface CriteresListe {
  recherche: string;
  filtre: string;
  colonne: string;
  sens: SensTri;
}

export function lignesAffichees(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  criteres: CriteresListe,
): ValeursFiche[] {
  return filtrerLignes(
    indexerLignes(module, fiches, criteres.colonne, criteres.sens),
    criteres.filtre,
    criteres.recherche,
  );
}

/** Clicking the current sort column flips it; another column starts ascending. */
export function triApresClic(
  actuel: { colonne: string; sens: SensTri },
  clic: string,
): { colonne: string; sens: SensTri } {
  if (actuel.colonne === clic)
    return { colonne: clic, sens: actuel.sens === 'asc' ? 'desc' : 'asc' };
  return { colonne: clic, sens: 'asc' };
}

export interface ValeurIndicateur {
  libelle: string;
  estMontant: boolean;
  valeur: number;
}

/** KPIs leave the examples out, unless the examples are all there is to show. */
export function calculerIndicateurs(
  module: DefinitionModule,
  lignes: readonly ValeursFiche[],
): ValeurIndicateur[] {
  const reelles = lignes.filter((f) => f.est_exemple !== true);
  const base = reelles.length === 0 ? lignes : reelles;
  return module.indicateurs.map((i) => ({
    libelle: i.libelle,
    estMontant: i.estMontant,
    valeur: i.formule(base),
  }));
}
