// Requests of a collaborator device to the LAN server (same origin as the
// page). Whatever goes wrong below HTTP, and an answer that is not a JSON
// object, reads as a network failure: the callers then keep drafts and show
// the offline state rather than crash on a proxy page or a cut connection.
// Every request has a deadline: on a Wi-Fi that silently drops packets a
// fetch can wait for minutes, and a phone must never sit on a greyed button.
export type FetchPartage = (adresse: string, init?: RequestInit) => Promise<Response>;

/** Longest wait for one answer, body included, before it counts as a network failure. */
export const DELAI_REQUETE_MS = 6000;

export type ReponsePartage =
  | {
      reseau: true;
      /** No answer within the deadline (the request may still have reached the server). */
      delai: boolean;
    }
  | {
      reseau: false;
      statut: number;
      /** The answer's JSON object, or null when it is not one (a 304 has no body). */
      json: Record<string, unknown> | null;
      /** The server said its answer is JSON (Content-Type). */
      typeJson: boolean;
      /** The answer's validator (ETag), "" when none. */
      validateur: string;
    };

export interface DemandePartage {
  methode?: 'GET' | 'POST';
  token?: string;
  corps?: unknown;
  /** The validator already held: an unchanged answer is then a 304 without a body. */
  validateur?: string;
  delaiMs?: number;
}

function fetchParDefaut(): FetchPartage {
  return (adresse, init) => globalThis.fetch(adresse, init);
}

export async function requetePartage(
  chemin: string,
  demande: DemandePartage = {},
  fetchPartage: FetchPartage = fetchParDefaut(),
): Promise<ReponsePartage> {
  const entetes: Record<string, string> = { Accept: 'application/json' };
  if (demande.token) entetes.Authorization = `Bearer ${demande.token}`;
  if (demande.corps !== undefined) entetes['Content-Type'] = 'application/json';
  if (demande.validateur) entetes['If-None-Match'] = demande.validateur;
  const controleur = new AbortController();
  let minuterie: ReturnType<typeof setTimeout> | undefined;
  // The race, not the abort alone, keeps the deadline: a transport that
  // ignores the signal still loses to the timer.
  const delai = new Promise<'delai'>((resoudre) => {
    minuterie = setTimeout(() => {
      controleur.abort();
      resoudre('delai');
    }, demande.delaiMs ?? DELAI_REQUETE_MS);
  });
  const echange = (async () => {
    const reponse = await fetchPartage(chemin, {
      method: demande.methode ?? 'GET',
      headers: entetes,
      // The browser's own cache stays out: the validator is sent by hand,
      // so a 304 reaches this code as it is.
      cache: 'no-store',
      signal: controleur.signal,
      ...(demande.corps !== undefined ? { body: JSON.stringify(demande.corps) } : {}),
    });
    return { reponse, texte: await reponse.text() };
  })();
  let issue: Awaited<typeof echange> | 'delai';
  try {
    issue = await Promise.race([echange, delai]);
  } catch {
    return { reseau: true, delai: false };
  } finally {
    clearTimeout(minuterie);
  }
  if (issue === 'delai') return { reseau: true, delai: true };
  const { reponse, texte } = issue;
  let json: Record<string, unknown> | null = null;
  try {
    const valeur: unknown = JSON.parse(texte);
    if (valeur && typeof valeur === 'object' && !Array.isArray(valeur)) {
      json = valeur as Record<string, unknown>;
    }
  } catch {
    json = null;
  }
  const type = reponse.headers.get('content-type') ?? '';
  return {
    reseau: false,
    statut: reponse.status,
    json,
    typeJson: /json/i.test(type),
    validateur: reponse.headers.get('etag') ?? '',
  };
}

/** A JSON object (not an array): the only shape an answer or one of its members is read as. */
export function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

export function texteMembre(json: Record<string, unknown> | null, membre: string): string {
  const valeur = json?.[membre];
  return typeof valeur === 'string' ? valeur : '';
}

/**
 * What an answer to a mutation means: accepted; a version conflict; refused
 * (the session gone, the role not allowed, or the server's own refusal); or
 * not answered, offline or past the deadline. A body that is not JSON reads
 * as offline: a proxy page or a cut connection, never the server's word.
 */
export type Classement =
  'accepte' | 'conflit' | 'revoque' | 'interdit' | 'refuse' | 'reseau' | 'delai';

export function classerReponse(r: ReponsePartage): Classement {
  if (r.reseau) return r.delai ? 'delai' : 'reseau';
  if (r.statut === 401) return 'revoque';
  if (r.statut === 403) return 'interdit';
  if (r.statut === 409) return 'conflit';
  if (!r.json) return 'reseau';
  return r.json.ok === true ? 'accepte' : 'refuse';
}

/** Not answered at all: the change waits as a draft. */
export function sansReponse(classement: Classement): boolean {
  return classement === 'reseau' || classement === 'delai';
}

export function jsonDe(r: ReponsePartage): Record<string, unknown> | null {
  return r.reseau ? null : r.json;
}
