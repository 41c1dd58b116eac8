// Whether to show the gentle reminder to look for updates: 30 days after the
// last check, or after the first start when no check ever happened.
import { ecrireLocal, lireLocal } from '../bridge';

export const CLE_DERNIERE_VERIFICATION_MAJ = 'kalvor-last-update-check-ms';
export const CLE_ANCRE_RAPPEL_MAJ = 'kalvor-update-anchor-init-ms';
export const DELAI_RAPPEL_MAJ_MS = 720 * 60 * 60 * 1000;

export function rappelMajDu(maintenant: number = Date.now()): boolean {
  try {
    const derniere = Number(lireLocal(CLE_DERNIERE_VERIFICATION_MAJ));
    if (Number.isFinite(derniere) && derniere > 0)
      return maintenant - derniere > DELAI_RAPPEL_MAJ_MS;
    const ancreTexte = lireLocal(CLE_ANCRE_RAPPEL_MAJ);
    const ancre = Number(ancreTexte);
    if (ancreTexte === null || !Number.isFinite(ancre) || ancre <= 0) {
      ecrireLocal(CLE_ANCRE_RAPPEL_MAJ, String(maintenant));
      return false;
    }
    return maintenant - ancre > DELAI_RAPPEL_MAJ_MS;
  } catch {
    return false;
  }
}
