// The back stack: what Back returns to. Pure functions so the rules can be
// checked without a page.
import type { IdEcran } from '../../types';

export const TAILLE_MAX_PILE = 40;

export interface EntreeNavigation {
  ecran: IdEcran;
  moduleId?: string;
  sousRubrique?: string;
}

export function memeEntree(a: EntreeNavigation, b: EntreeNavigation): boolean {
  return (
    a.ecran === b.ecran &&
    (a.moduleId ?? '') === (b.moduleId ?? '') &&
    (a.sousRubrique ?? '') === (b.sousRubrique ?? '')
  );
}

export function empiler(
  pile: readonly EntreeNavigation[],
  quittee: EntreeNavigation,
  destination: EntreeNavigation,
): EntreeNavigation[] {
  if (memeEntree(quittee, destination)) return [...pile];
  const suivante = [...pile, { ...quittee }];
  return suivante.length > TAILLE_MAX_PILE ? suivante.slice(-TAILLE_MAX_PILE) : suivante;
}

export interface ResultatDepilement {
  precedent: EntreeNavigation;
  nouvellePile: EntreeNavigation[];
}

/** Null means stay: Back on the home screen never leaves the application. */
export function depiler(
  pile: readonly EntreeNavigation[],
  courante: EntreeNavigation,
): ResultatDepilement | null {
  if (pile.length > 0) {
    return { precedent: { ...pile[pile.length - 1] }, nouvellePile: pile.slice(0, -1) };
  }
  if (courante.sousRubrique) {
    const precedent: EntreeNavigation = { ecran: courante.ecran };
    if (courante.moduleId !== undefined) precedent.moduleId = courante.moduleId;
    return { precedent, nouvellePile: [] };
  }
  if (courante.ecran !== 'accueil') return { precedent: { ecran: 'accueil' }, nouvellePile: [] };
  return null;
}

/** Entry for a screen: only module entries carry a module id. */
export function entreePour(
  ecran: IdEcran,
  moduleId: string,
  sousRubrique?: string,
): EntreeNavigation {
  const entree: EntreeNavigation = { ecran };
  if (ecran === 'module') entree.moduleId = moduleId;
  if (sousRubrique) entree.sousRubrique = sousRubrique;
  return entree;
}
