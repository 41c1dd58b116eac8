// A stand-in LAN server for the collaborator client's unit tests: each route
// answers what the test scripts, and every request is recorded.
import type { FetchLan } from './http-lan';
import type { StockageCle } from './brouillons';

export type Reponse =
  | { statut?: number; corps?: unknown; texte?: string; type?: string }
  | 'reseau'
  | Promise<{ statut?: number; corps?: unknown } | 'reseau'>;

export interface Requete {
  methode: string;
  chemin: string;
  corps: Record<string, unknown> | null;
  token: string;
}

export function serveurFactice(repondre: (r: Requete) => Reponse) {
  const requetes: Requete[] = [];
  const fetchLan: FetchLan = async (adresse, init) => {
    const entetes = (init?.headers ?? {}) as Record<string, string>;
    const requete: Requete = {
      methode: init?.method ?? 'GET',
      chemin: adresse,
      corps:
        typeof init?.body === 'string' ? (JSON.parse(init.body) as Record<string, unknown>) : null,
      token: (entetes.Authorization ?? '').replace(/^Bearer /, ''),
    };
    requetes.push(requete);
    const reponse = await repondre(requete);
    if (reponse === 'reseau') throw new TypeError('Failed to fetch');
    const r = reponse as { statut?: number; corps?: unknown; texte?: string; type?: string };
    return new Response(r.texte ?? JSON.stringify(r.corps ?? { ok: true }), {
      status: r.statut ?? 200,
      headers: { 'Content-Type': r.type ?? 'application/json' },
    });
  };
  return { fetchLan, requetes };
}

export function stockageMemoire(): StockageCle & { valeurs: Map<string, string> } {
  const valeurs = new Map<string, string>();
  return {
    valeurs,
    lire: (cle) => valeurs.get(cle) ?? null,
    ecrire: (cle, valeur) => void valeurs.set(cle, valeur),
    retirer: (cle) => void valeurs.delete(cle),
  };
}
