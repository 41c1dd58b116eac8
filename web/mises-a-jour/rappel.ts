// The gentle reminder to look for updates, the date of the last check and
// the welcome card shown once after an update.
import { formaterDateFr } from '../format';
import { ecrireCle, lireCle, retirerCle, stockageNavigateur, type StockageCles } from './stockage';
import { comparerVersions } from './versions';

export const CLE_DERNIERE_VERIFICATION_MAJ = 'kalvor-last-update-check-ms';
export const CLE_ANCRE_RAPPEL_MAJ = 'kalvor-update-anchor-init-ms';
export const CLE_DERNIERE_VERSION_VUE = 'kalvor-last-seen-app-version';
export const CLE_BIENVENUE_MAJ = 'kalvor-post-update-welcome-version';
export const DELAI_RAPPEL_MAJ_MS = 720 * 60 * 60 * 1000;

function nombrePositif(texte: string | null): number | null {
  if (texte === null) return null;
  const n = Number(texte);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/**
 * Due 30 days after the last check, or, with no check ever, 30 days after
 * the first start (stored on the first call). A store that throws answers no.
 */
export function rappelMajDu(
  maintenant: number = Date.now(),
  stockage: StockageCles | null = stockageNavigateur(),
): boolean {
  try {
    if (!stockage) return false;
    const derniere = nombrePositif(stockage.getItem(CLE_DERNIERE_VERIFICATION_MAJ));
    if (derniere !== null) return maintenant - derniere > DELAI_RAPPEL_MAJ_MS;
    const ancre = nombrePositif(stockage.getItem(CLE_ANCRE_RAPPEL_MAJ));
    if (ancre === null) {
      stockage.setItem(CLE_ANCRE_RAPPEL_MAJ, String(maintenant));
      return false;
    }
    return maintenant - ancre > DELAI_RAPPEL_MAJ_MS;
  } catch {
    return false;
  }
}

/** Remembers a successful answer of the update server. */
export function noterVerificationMaj(
  maintenant: number = Date.now(),
  stockage: StockageCles | null = stockageNavigateur(),
): void {
  ecrireCle(stockage, CLE_DERNIERE_VERIFICATION_MAJ, String(maintenant));
}

/** "JJ/MM/AAAA" (local date) of the last successful check, or null. */
export function dateDerniereVerification(
  stockage: StockageCles | null = stockageNavigateur(),
): string | null {
  const ms = nombrePositif(lireCle(stockage, CLE_DERNIERE_VERIFICATION_MAJ));
  return ms === null ? null : formaterDateFr(new Date(ms));
}

/**
 * The version whose welcome card is still to show, or null. The very first
 * run shows none; an update from an older version shows it until
 * acknowledged, across restarts.
 */
export function bienvenueApresMaj(
  versionCourante: string,
  stockage: StockageCles | null = stockageNavigateur(),
): string | null {
  if (lireCle(stockage, CLE_BIENVENUE_MAJ) === versionCourante) return versionCourante;
  const vue = lireCle(stockage, CLE_DERNIERE_VERSION_VUE);
  if (vue && vue !== versionCourante && comparerVersions(vue, versionCourante) < 0) {
    ecrireCle(stockage, CLE_BIENVENUE_MAJ, versionCourante);
    ecrireCle(stockage, CLE_DERNIERE_VERSION_VUE, versionCourante);
    return versionCourante;
  }
  ecrireCle(stockage, CLE_DERNIERE_VERSION_VUE, versionCourante);
  return null;
}

export function acquitterBienvenue(
  versionCourante: string,
  stockage: StockageCles | null = stockageNavigateur(),
): void {
  retirerCle(stockage, CLE_BIENVENUE_MAJ);
  ecrireCle(stockage, CLE_DERNIERE_VERSION_VUE, versionCourante);
}
