// Remembered page orientation per kind of document, for the whole device.
// Storage may be missing or full: every failure reads as the defaults.
import type { Orientation } from './types';

export const CLE_ORIENTATIONS = 'kalvor-doc-orientation-v1';
/** Window event sent after a change, so every selector on screen follows it. */
export const EVENEMENT_ORIENTATIONS = 'kalvor-doc-orientation-modifiee';

function annoncerChangement(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(EVENEMENT_ORIENTATIONS));
}

export type GenreOrientation = 'fiche' | 'liste' | 'vierge' | 'contrat' | 'derniere';

export type PreferencesOrientation = Record<GenreOrientation, Orientation>;

export const ORIENTATIONS_RECOMMANDEES: Readonly<PreferencesOrientation> = Object.freeze({
  fiche: 'portrait',
  liste: 'landscape',
  vierge: 'landscape',
  contrat: 'portrait',
  derniere: 'portrait',
});

const GENRES = Object.keys(ORIENTATIONS_RECOMMANDEES) as GenreOrientation[];

/** The subset of the Web Storage interface used here (tests pass their own). */
export type Stockage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export function stockageLocal(): Stockage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function estOrientation(valeur: unknown): valeur is Orientation {
  return valeur === 'portrait' || valeur === 'landscape';
}

export function orientationRecommandee(genre: GenreOrientation): Orientation {
  return ORIENTATIONS_RECOMMANDEES[genre] ?? 'portrait';
}

export function lirePreferencesOrientation(
  stockage: Stockage | null = stockageLocal(),
): PreferencesOrientation {
  const resultat: PreferencesOrientation = { ...ORIENTATIONS_RECOMMANDEES };
  let brut: unknown = null;
  try {
    const texte = stockage?.getItem(CLE_ORIENTATIONS);
    brut = texte ? JSON.parse(texte) : null;
  } catch {
    brut = null;
  }
  if (brut && typeof brut === 'object' && !Array.isArray(brut)) {
    for (const genre of GENRES) {
      const valeur = (brut as Record<string, unknown>)[genre];
      if (estOrientation(valeur)) resultat[genre] = valeur;
    }
  }
  return resultat;
}

export function lireOrientation(
  genre: GenreOrientation,
  stockage: Stockage | null = stockageLocal(),
): Orientation {
  return lirePreferencesOrientation(stockage)[genre];
}

/** Stores the value for its kind and as the last one used; returns the whole record. */
export function ecrireOrientation(
  genre: GenreOrientation,
  valeur: Orientation,
  stockage: Stockage | null = stockageLocal(),
): PreferencesOrientation {
  const preferences = lirePreferencesOrientation(stockage);
  if (!estOrientation(valeur)) return preferences;
  preferences[genre] = valeur;
  preferences.derniere = valeur;
  try {
    stockage?.setItem(CLE_ORIENTATIONS, JSON.stringify(preferences));
  } catch {
    // A full or refused storage keeps the choice for this display only.
  }
  annoncerChangement();
  return preferences;
}

export function reinitialiserOrientations(
  stockage: Stockage | null = stockageLocal(),
): PreferencesOrientation {
  try {
    stockage?.removeItem(CLE_ORIENTATIONS);
  } catch {
    // Ignored: the defaults apply anyway.
  }
  annoncerChangement();
  return { ...ORIENTATIONS_RECOMMANDEES };
}
