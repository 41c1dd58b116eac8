// Fixed facts about the application, read by the shell and several screens.
// The identifier and the version come from the deployment file, which the
// host is built from too: both halves always name the same release.
import { DEPLOIEMENT } from '../deploiement';

export const APPLICATION = Object.freeze({
  nom: 'KALVOR Quorvane',
  finalite:
    "Application hors ligne pour le capitaine ou l'entraîneur d'une équipe de football de quartier : joueurs, matchs et tournois, présences aux entraînements, matériel et caisse du club, documents A4 officiels et travail en équipe sur le Wi-Fi local.",
  identifiantPaquet: DEPLOIEMENT.application.identifiant,
  prefixeDocuments: 'QVN',
  version: DEPLOIEMENT.application.version,
});

/** Public files (icons, logos) sit next to the page whatever the route. */
export function cheminPublic(relatif: string): string {
  return `${import.meta.env.BASE_URL}${relatif}`;
}

/** Field height and label gap a screen class starts with (phones are compact). */
export function reglagesAffichageParDefaut(telephone: boolean): {
  hauteurChampPx: number;
  espacementLibellePx: number;
} {
  return telephone
    ? { hauteurChampPx: 40, espacementLibellePx: 2 }
    : { hauteurChampPx: 44, espacementLibellePx: 8 };
}
