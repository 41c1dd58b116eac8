// Theme, field-display settings and the phone-like screen test. Everything
// read from storage is validated; anything odd falls back to the defaults.
import { ecrireLocal, lireJsonLocal, lireLocal } from '../../bridge';
import { reglagesAffichageParDefaut } from '../../types';

export type Theme = 'clair' | 'sombre';

export const CLE_THEME = 'kalvor-theme';
export const CLE_AFFICHAGE_LARGE = 'kalvor-form-affichage';
export const CLE_AFFICHAGE_TELEPHONE = 'kalvor-form-affichage-android';

export const HAUTEUR_CHAMP_MIN_PX = 40;
export const HAUTEUR_CHAMP_MAX_PX = 56;
export const ESPACEMENT_LIBELLE_MIN_PX = 2;
export const ESPACEMENT_LIBELLE_MAX_PX = 16;
export const LARGEUR_MAX_TELEPHONE_PX = 639;
export const PAYSAGE_HAUTEUR_MAX_PX = 500;
export const PAYSAGE_LARGEUR_MAX_PX = 920;
const LARGEUR_INCONNUE_PX = 1024;
const HAUTEUR_INCONNUE_PX = 800;
const VERSION_SCHEMA_AFFICHAGE = 2;

function estTheme(v: unknown): v is Theme {
  return v === 'clair' || v === 'sombre';
}

/** The device key wins; the account key is only a fallback for a device without one. */
export function lireTheme(compteId?: string | null): Theme {
  const appareil = lireLocal(CLE_THEME);
  if (estTheme(appareil)) return appareil;
  if (compteId) {
    const compte = lireLocal(`${CLE_THEME}-${compteId}`);
    if (estTheme(compte)) return compte;
  }
  return 'clair';
}

export function appliquerTheme(theme: Theme, compteId?: string | null): void {
  if (typeof document !== 'undefined') document.documentElement.setAttribute('data-theme', theme);
  ecrireLocal(CLE_THEME, theme);
  if (compteId) ecrireLocal(`${CLE_THEME}-${compteId}`, theme);
}

export function basculer(theme: Theme): Theme {
  return theme === 'clair' ? 'sombre' : 'clair';
}

export interface DimensionsFenetre {
  largeur?: number;
  hauteur?: number;
  pointeurGrossier?: boolean;
}

export function dimensionsFenetre(): DimensionsFenetre {
  if (typeof window === 'undefined') return {};
  let pointeurGrossier = false;
  try {
    pointeurGrossier = window.matchMedia?.('(pointer: coarse)').matches ?? false;
  } catch {
    pointeurGrossier = false;
  }
  return { largeur: window.innerWidth, hauteur: window.innerHeight, pointeurGrossier };
}

export function estEcranTelephone(d: DimensionsFenetre = dimensionsFenetre()): boolean {
  const largeur = Number.isFinite(d.largeur) && d.largeur! > 0 ? d.largeur! : LARGEUR_INCONNUE_PX;
  const hauteur = Number.isFinite(d.hauteur) && d.hauteur! > 0 ? d.hauteur! : HAUTEUR_INCONNUE_PX;
  if (largeur <= LARGEUR_MAX_TELEPHONE_PX) return true;
  return (
    Boolean(d.pointeurGrossier) &&
    hauteur <= PAYSAGE_HAUTEUR_MAX_PX &&
    largeur <= PAYSAGE_LARGEUR_MAX_PX
  );
}

export interface ReglagesAffichageFormulaire {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

export function reglagesParDefaut(telephone: boolean): ReglagesAffichageFormulaire {
  return reglagesAffichageParDefaut(telephone);
}

function borner(valeur: unknown, min: number, max: number, defaut: number): number {
  if (typeof valeur !== 'number' || !Number.isFinite(valeur)) return defaut;
  if (valeur < min || valeur > max) {
    // Out-of-range values are clamped, except nonsense like 0 or negatives, which are not settings at all.
    if (valeur <= 0) return defaut;
    return Math.min(max, Math.max(min, valeur));
  }
  return valeur;
}

export function bornerReglages(
  r: Partial<Record<keyof ReglagesAffichageFormulaire, unknown>>,
  telephone: boolean,
) {
  const defaut = reglagesParDefaut(telephone);
  return {
    hauteurChampPx: borner(
      r.hauteurChampPx,
      HAUTEUR_CHAMP_MIN_PX,
      HAUTEUR_CHAMP_MAX_PX,
      defaut.hauteurChampPx,
    ),
    espacementLibellePx: borner(
      r.espacementLibellePx,
      ESPACEMENT_LIBELLE_MIN_PX,
      ESPACEMENT_LIBELLE_MAX_PX,
      defaut.espacementLibellePx,
    ),
  };
}

function clesAffichage(
  telephone: boolean,
  compteId?: string | null,
): { appareil: string; compte: string | null } {
  const appareil = telephone ? CLE_AFFICHAGE_TELEPHONE : CLE_AFFICHAGE_LARGE;
  return { appareil, compte: compteId ? `${appareil}-${compteId}` : null };
}

function objetStocke(cle: string | null): Record<string, unknown> | null {
  if (!cle) return null;
  const v = lireJsonLocal(cle);
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
}

function ecrireAffichage(
  cles: { appareil: string; compte: string | null },
  r: ReglagesAffichageFormulaire,
  personnalise: boolean,
): void {
  const texte = JSON.stringify({
    hauteurChampPx: r.hauteurChampPx,
    espacementLibellePx: r.espacementLibellePx,
    personnaliseParUtilisateur: personnalise,
    versionSchema: VERSION_SCHEMA_AFFICHAGE,
  });
  ecrireLocal(cles.appareil, texte);
  if (cles.compte) ecrireLocal(cles.compte, texte);
}

export function lireReglagesAffichage(
  compteId?: string | null,
  telephone: boolean = estEcranTelephone(),
): ReglagesAffichageFormulaire {
  const cles = clesAffichage(telephone, compteId);
  const stocke = objetStocke(cles.compte) ?? objetStocke(cles.appareil);
  if (!stocke) return reglagesParDefaut(telephone);
  const r = bornerReglages(stocke, telephone);
  // Old desktop-sized defaults copied onto a phone are rewritten to the compact phone values.
  if (
    telephone &&
    r.hauteurChampPx === 44 &&
    r.espacementLibellePx === 8 &&
    stocke.personnaliseParUtilisateur !== true
  ) {
    const compact = reglagesParDefaut(true);
    ecrireAffichage(cles, compact, false);
    return compact;
  }
  return r;
}

export function appliquerReglagesAffichage(
  reglages: ReglagesAffichageFormulaire,
  compteId?: string | null,
  telephone: boolean = estEcranTelephone(),
  personnalise?: boolean,
): ReglagesAffichageFormulaire {
  const r = bornerReglages(reglages, telephone);
  if (typeof document !== 'undefined') {
    document.documentElement.style.setProperty('--kalvor-field-height', `${r.hauteurChampPx}px`);
    document.documentElement.style.setProperty('--kalvor-label-gap', `${r.espacementLibellePx}px`);
  }
  const cles = clesAffichage(telephone, compteId);
  const stocke = objetStocke(cles.compte) ?? objetStocke(cles.appareil);
  ecrireAffichage(cles, r, personnalise ?? stocke?.personnaliseParUtilisateur === true);
  return r;
}
