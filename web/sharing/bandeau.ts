// What a device shows about its link: on a signed-in collaborator device
// the banner above every screen and the home card; on the principal the
// sharing badge and the host's notices about its sharing files.
import { libelleRole } from '../security';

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

/** The principal's sharing badge, from the server state the host last reported. */
export function badgeServeurWifi(etat: { actif?: unknown; url_base?: unknown } | null): {
  actif: boolean;
  texte: string;
} {
  const actif = etat?.actif === true;
  const url = typeof etat?.url_base === 'string' ? etat.url_base : '';
  return { actif, texte: actif ? `Actif · ${url}` : 'Serveur Wi-Fi arrêté' };
}

/**
 * The host's French notices about damage it found in its sharing files at a
 * start (what it kept, where it put the damaged file), oldest first.
 */
export function avisAvariesServeur(etat: Record<string, unknown> | null): string[] {
  const avaries: unknown[] = Array.isArray(etat?.avaries) ? etat.avaries : [];
  return avaries.flatMap((a) => {
    const message = a && typeof a === 'object' ? (a as { message?: unknown }).message : undefined;
    return typeof message === 'string' && message !== '' ? [message] : [];
  });
}
