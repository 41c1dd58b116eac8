// What a signed-in collaborator device shows about its link: the banner
// above every screen, the home card, and the screens it never offers.
import { libelleRole } from '../../security';

export const COULEUR_EN_LIGNE = '#1D3F91';
export const COULEUR_HORS_LIGNE = '#B45309';

export interface EtatBandeau {
  fond: string;
  statut: string;
  /** Bold counter of waiting drafts, or null when the queue is empty. */
  compteur: string | null;
}

export function etatBandeau(entree: {
  enLigne: boolean;
  compte: Record<string, unknown> | null;
  brouillons: number;
}): EtatBandeau {
  const nom = typeof entree.compte?.nom_complet === 'string' ? entree.compte.nom_complet : '';
  const lien = entree.enLigne
    ? 'Connecté au Wi-Fi équipe'
    : 'Hors ligne (brouillons locaux actifs)';
  return {
    fond: entree.enLigne ? COULEUR_EN_LIGNE : COULEUR_HORS_LIGNE,
    statut: `${lien} · ${nom} (${libelleRole(entree.compte?.role)})`,
    compteur: entree.brouillons > 0 ? `· ${entree.brouillons} opération(s) en attente` : null,
  };
}

/** Third indicator card of the home screen on a collaborator device. */
export function carteModeCollaborateur(enLigne: boolean): { titre: string; valeur: string } {
  return { titre: 'Mode collaborateur', valeur: enLigne ? 'Wi-Fi synchronisé' : 'Hors ligne' };
}

/** Screens a collaborator device never offers, whatever the account's role. */
export const ECRANS_INTERDITS_COLLABORATEUR: ReadonlySet<string> = new Set([
  'equipe',
  'journal',
  'parametres',
  'mises_a_jour',
]);

export function ecranOffertCollaborateur(ecran: string): boolean {
  return !ECRANS_INTERDITS_COLLABORATEUR.has(ecran);
}
