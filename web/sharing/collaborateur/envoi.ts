// One change of a collaborator device on its way to the LAN server, and
// the conflict it becomes when the server holds another writer's version.
import type { ValeursFiche } from '../../core';
import type { ConflitSync } from '../../backup';
import { pourLeServeur, versionFiche, type MutationCollaborateur } from '../protocole/mutation';
import {
  classerReponse,
  estObjet,
  jsonDe,
  requetePartage,
  type FetchPartage,
  type ReponsePartage,
} from '../protocole/requete';
import type { StockageCle } from './brouillons';
import { estOpAcceptee } from './refus-mutations';

export interface ContexteEnvoi {
  /** The session's token at the moment of each request. */
  token: () => string;
  stockageLocal: StockageCle;
  fetchPartage?: FetchPartage;
}

/** A 409 on a network change, for the shell's conflict queue. */
export function conflitReseau(
  id: string,
  table: string,
  local: ValeursFiche,
  distant: Record<string, unknown>,
): ConflitSync {
  return { id, table, local, distant, source: 'wifi' };
}

/** The record in a 409's `current` is this device's own write (an earlier draft, or an accepted change). */
function estAMoi(
  mutation: MutationCollaborateur,
  current: Record<string, unknown>,
  stockage: StockageCle,
): boolean {
  const op = current.op_uuid;
  if (typeof op !== 'string' || op === '') return false;
  return (mutation.ops_absorbes ?? []).includes(op) || estOpAcceptee(stockage, op);
}

/**
 * Never forced: a kept version is sent on the version it was shown
 * against, so it cannot erase a change made after that either.
 */
function poster(mutation: MutationCollaborateur, contexte: ContexteEnvoi): Promise<ReponsePartage> {
  return requetePartage(
    '/api/wifi/mutate',
    {
      methode: 'POST',
      token: contexte.token(),
      corps: { ...pourLeServeur(mutation), force: false },
    },
    contexte.fetchPartage,
  );
}

/**
 * Sends one change. A 409 whose stored record is this device's own write
 * is no conflict: the change is sent once more on that version.
 */
export async function envoyerMutation(
  mutation: MutationCollaborateur,
  contexte: ContexteEnvoi,
): Promise<{ r: ReponsePartage; envoi: MutationCollaborateur }> {
  let envoi = mutation;
  let r = await poster(envoi, contexte);
  const j = jsonDe(r);
  if (
    classerReponse(r) === 'conflit' &&
    envoi.type === 'upsert' &&
    envoi.record &&
    estObjet(j?.current) &&
    estAMoi(envoi, j.current, contexte.stockageLocal) &&
    versionFiche(j.current) >= 0
  ) {
    const base = versionFiche(j.current);
    envoi = {
      ...envoi,
      base_version: base,
      record: { ...envoi.record, version_enregistrement: base + 1 },
    };
    r = await poster(envoi, contexte);
  }
  return { r, envoi };
}
