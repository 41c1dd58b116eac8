// The rows the list shows: status filter, accent-insensitive search over every
// member, and the column sort. Built in two stages so that a keystroke only
// filters an already sorted index (10 000 rows must fit in one frame).
import { dateTri, genreTri, nombreTri, texteTri } from '../../core';
import type { DefinitionModule, SensTri, ValeursFiche } from '../../core';

export const FILTRE_TOUS = 'TOUS';

export function normaliserRecherche(texte: string): string {
  return texte
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .trim();
}

/** Every member of the record, envelope included, as one searchable text. */
export function texteRecherche(fiche: ValeursFiche): string {
  return normaliserRecherche(Object.values(fiche).map(texteTri).join(' '));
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
  statut: string;
}

// Loaded records are never mutated (a save reloads the list), so a record's
// search text can be kept as long as the record object lives.
const textesRecherche = new WeakMap<ValeursFiche, string>();

function texteMemorise(fiche: ValeursFiche): string {
  let texte = textesRecherche.get(fiche);
  if (texte === undefined) {
    texte = texteRecherche(fiche);
    textesRecherche.set(fiche, texte);
  }
  return texte;
}

/**
 * Computes the search texts ahead of the first keystroke, a slice per task so
 * that the list stays responsive. Returns a cancel function.
 */
export function preparerRecherche(fiches: readonly ValeursFiche[], parTranche = 1000): () => void {
  let debut = 0;
  let minuterie: ReturnType<typeof setTimeout> | undefined;
  const tranche = () => {
    const fin = Math.min(fiches.length, debut + parTranche);
    for (let i = debut; i < fin; i += 1) texteMemorise(fiches[i]);
    debut = fin;
    if (debut < fiches.length) minuterie = setTimeout(tranche, 0);
  };
  minuterie = setTimeout(tranche, 0);
  return () => clearTimeout(minuterie);
}

const COLLATEUR = new Intl.Collator('fr');

/** Sorts; stable, so ties keep their incoming order in both directions. */
export function indexerLignes(
  module: DefinitionModule,
  fiches: readonly ValeursFiche[],
  colonne: string,
  sens: SensTri,
): LigneIndexee[] {
  const genre = genreTri(module.champs.find((c) => c.cle === colonne));
  const signe = sens === 'desc' ? -1 : 1;
  const base = fiches.map((fiche, rang) => ({ fiche, rang }));
  if (genre === 'nombre') {
    const cles = base.map((b) => nombreTri(b.fiche[colonne]));
    base.sort((a, b) => signe * (cles[a.rang] - cles[b.rang]) || a.rang - b.rang);
  } else if (genre === 'date') {
    const cles = base.map((b) => dateTri(b.fiche[colonne]));
    base.sort((a, b) => {
      const x = cles[a.rang];
      const y = cles[b.rang];
      return (x === y ? 0 : x < y ? -signe : signe) || a.rang - b.rang;
    });
  } else {
    const cles = base.map((b) => texteTri(b.fiche[colonne]));
    // Code-unit order first, which is cheap; the collation then only mends
    // the few places where the two disagree, on an almost sorted list. Both
    // orders end ties on the rank, so the result is the collation's alone.
    base.sort((a, b) => {
      const x = cles[a.rang];
      const y = cles[b.rang];
      return (x === y ? 0 : x < y ? -signe : signe) || a.rang - b.rang;
    });
    base.sort((a, b) => signe * COLLATEUR.compare(cles[a.rang], cles[b.rang]) || a.rang - b.rang);
  }
  return base.map(({ fiche }) => ({ fiche, statut: texteTri(fiche.statut) }));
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
    if (motif !== '' && !texteMemorise(ligne.fiche).includes(motif)) continue;
    resultat.push(ligne.fiche);
  }
  return resultat;
}

/**
 * Filtering that remembers its last answer: typing one more letter only
 * narrows the rows that matched before instead of scanning every record.
 */
export class FiltreIncremental {
  private dernier: {
    index: readonly LigneIndexee[];
    filtre: string;
    motif: string;
    lignes: LigneIndexee[];
  } | null = null;

  filtrer(index: readonly LigneIndexee[], filtre: string, recherche: string): ValeursFiche[] {
    const motif = normaliserRecherche(recherche);
    const precedent = this.dernier;
    const base =
      precedent &&
      precedent.index === index &&
      precedent.filtre === filtre &&
      motif.startsWith(precedent.motif)
        ? precedent.lignes
        : index;
    const lignes: LigneIndexee[] = [];
    for (const ligne of base) {
      if (filtre !== FILTRE_TOUS && ligne.statut !== filtre) continue;
      if (motif !== '' && !texteMemorise(ligne.fiche).includes(motif)) continue;
      lignes.push(ligne);
    }
    this.dernier = { index, filtre, motif, lignes };
    return lignes.map((l) => l.fiche);
  }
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
