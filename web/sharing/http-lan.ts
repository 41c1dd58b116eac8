// Requests of a collaborator device to the LAN server (same origin as the
// page). Whatever goes wrong below HTTP, and an answer that is not a JSON
// object, reads as a network failure: the callers then keep drafts and show
// the offline state rather than crash on a proxy page or a cut connection.
export type FetchLan = (adresse: string, init?: RequestInit) => Promise<Response>;

export type ReponseLan =
  | { reseau: true }
  | {
      reseau: false;
      statut: number;
      /** The answer's JSON object, or null when it is not one. */
      json: Record<string, unknown> | null;
      /** The server said its answer is JSON (Content-Type). */
      typeJson: boolean;
    };

export interface DemandeLan {
  methode?: 'GET' | 'POST';
  token?: string;
  corps?: unknown;
}

function fetchParDefaut(): FetchLan {
  return (adresse, init) => globalThis.fetch(adresse, init);
}

export async function requeteLan(
  chemin: string,
  demande: DemandeLan = {},
  fetchLan: FetchLan = fetchParDefaut(),
): Promise<ReponseLan> {
  const entetes: Record<string, string> = { Accept: 'application/json' };
  if (demande.token) entetes.Authorization = `Bearer ${demande.token}`;
  if (demande.corps !== undefined) entetes['Content-Type'] = 'application/json';
  let reponse: Response;
  let texte: string;
  try {
    reponse = await fetchLan(chemin, {
      method: demande.methode ?? 'GET',
      headers: entetes,
      cache: 'no-store',
      ...(demande.corps !== undefined ? { body: JSON.stringify(demande.corps) } : {}),
    });
    texte = await reponse.text();
  } catch {
    return { reseau: true };
  }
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
  return { reseau: false, statut: reponse.status, json, typeJson: /json/i.test(type) };
}

export function texteMembre(json: Record<string, unknown> | null, membre: string): string {
  const valeur = json?.[membre];
  return typeof valeur === 'string' ? valeur : '';
}
