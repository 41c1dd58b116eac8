// A teammate's answer for a match or a session, sent from the phone to the
// LAN server's own route. The server takes the account from the session;
// the phone names only the event, the answer and its note.
import { MESSAGES_DISPONIBILITE, type ReponseDisponibilite, type ValeursFiche } from '../../core';
import { uuid } from '../../security';
import { requetePartage, texteMembre, type FetchPartage } from '../protocole/requete';

export const CHEMIN_DISPONIBILITE = '/api/wifi/disponibilite';

export const MESSAGES_REPONSE_TELEPHONE = Object.freeze({
  enregistree: 'Réponse enregistrée.',
  reseau: 'Appareil maître injoignable : réponse non envoyée, réessayez.',
  sessionInactive: 'Session Wi-Fi inactive : reconnectez-vous.',
});

export interface DemandeDisponibilite {
  evenement_table: string;
  evenement_id: string;
  reponse: ReponseDisponibilite;
  note: string;
}

export type IssueDisponibilite =
  | { ok: true; record: ValeursFiche; message: string }
  | { ok: false; message: string; revoquee?: boolean };

export async function envoyerDisponibilite(
  token: string,
  demande: DemandeDisponibilite,
  fetchPartage?: FetchPartage,
): Promise<IssueDisponibilite> {
  const r = await requetePartage(
    CHEMIN_DISPONIBILITE,
    {
      methode: 'POST',
      token,
      corps: {
        op_uuid: uuid(),
        evenement_table: demande.evenement_table,
        evenement_id: demande.evenement_id,
        reponse: demande.reponse,
        note: demande.note,
      },
    },
    fetchPartage,
  );
  if (r.reseau || !r.json) return { ok: false, message: MESSAGES_REPONSE_TELEPHONE.reseau };
  if (r.statut === 401) {
    return {
      ok: false,
      revoquee: true,
      message: texteMembre(r.json, 'erreur') || MESSAGES_REPONSE_TELEPHONE.sessionInactive,
    };
  }
  const record = r.json.record;
  if (r.json.ok === true && record && typeof record === 'object' && !Array.isArray(record)) {
    return {
      ok: true,
      record: record as ValeursFiche,
      message: MESSAGES_REPONSE_TELEPHONE.enregistree,
    };
  }
  if (r.json.ok === true && r.json.idempotent === true) {
    return { ok: false, message: MESSAGES_REPONSE_TELEPHONE.reseau };
  }
  return {
    ok: false,
    message: texteMembre(r.json, 'erreur') || MESSAGES_DISPONIBILITE.evenementIntrouvable,
  };
}
