// Is this page a collaborator device? Asked first at start-up: a page served
// by the LAN server, or opened on a join link, signs in to the principal
// device instead of opening its own store.
import { hotePresent } from '../../bridge';
import { requetePartage, texteMembre, type FetchPartage } from '../protocole/requete';

export const CHEMIN_REJOINDRE = '/rejoindre-equipe';
export const NOM_META_HOTE_PARTAGE = 'kalvor-wifi-host';

export interface InfoPrincipal {
  app_nom: string;
  app_version: string;
  structure_nom: string;
  revision: number;
}

export interface DetectionCollaborateur {
  collaborateur: boolean;
  /** Digits of the "invite" parameter, at most six. */
  invite: string;
  info?: InfoPrincipal;
}

export interface EntreeDetection {
  adresse: string;
  metaHote: boolean;
  hote: boolean;
}

/** An invitation code as carried by a link: its digits only, six at most. */
export function codeDepuisParametre(valeur: string | null | undefined): string {
  return String(valeur ?? '')
    .replace(/\D+/g, '')
    .slice(0, 6);
}

function entreePage(): EntreeDetection {
  return {
    adresse: window.location.href,
    metaHote: document.querySelector(`meta[name="${NOM_META_HOTE_PARTAGE}"]`) !== null,
    hote: hotePresent(),
  };
}

export async function detecterModeCollaborateur(
  entree: EntreeDetection = entreePage(),
  fetchPartage?: FetchPartage,
): Promise<DetectionCollaborateur> {
  const url = new URL(entree.adresse);
  const inviteBrut = (url.searchParams.get('invite') ?? '').trim();
  const invite = codeDepuisParametre(inviteBrut);
  const lien = url.pathname.includes(CHEMIN_REJOINDRE) || inviteBrut !== '';
  if (entree.hote && !lien) return { collaborateur: false, invite };
  if (!entree.metaHote && !lien) return { collaborateur: false, invite };
  const reponse = await requetePartage('/api/wifi/info', {}, fetchPartage);
  if (reponse.reseau) return { collaborateur: lien, invite };
  if (reponse.statut < 200 || reponse.statut > 299) return { collaborateur: lien, invite };
  if (!reponse.typeJson) return { collaborateur: false, invite };
  if (reponse.json?.mode_principal === true) {
    const j = reponse.json;
    return {
      collaborateur: true,
      invite,
      info: {
        app_nom: texteMembre(j, 'app_nom'),
        app_version: texteMembre(j, 'app_version'),
        structure_nom: texteMembre(j, 'structure_nom'),
        revision: typeof j.revision === 'number' ? j.revision : 0,
      },
    };
  }
  return { collaborateur: lien, invite };
}
