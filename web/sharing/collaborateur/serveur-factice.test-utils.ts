// A stand-in LAN server for the collaborator client's unit tests: each route
// answers what the test scripts, and every request is recorded.
import type { FetchPartage } from '../protocole/requete';
import type { StockageCle } from './brouillons';

type Scriptee = { statut?: number; corps?: unknown; texte?: string; type?: string; etag?: string };

/** 'jamais': the server never answers (packets silently dropped), whatever the signal says. */
export type Reponse = Scriptee | 'reseau' | 'jamais' | Promise<Scriptee | 'reseau'>;

export interface Requete {
  methode: string;
  chemin: string;
  corps: Record<string, unknown> | null;
  token: string;
  /** The If-None-Match header, "" when none. */
  validateur: string;
}

export function serveurFactice(repondre: (r: Requete) => Reponse) {
  const requetes: Requete[] = [];
  const fetchPartage: FetchPartage = async (adresse, init) => {
    const entetes = (init?.headers ?? {}) as Record<string, string>;
    const requete: Requete = {
      methode: init?.method ?? 'GET',
      chemin: adresse,
      corps:
        typeof init?.body === 'string' ? (JSON.parse(init.body) as Record<string, unknown>) : null,
      token: (entetes.Authorization ?? '').replace(/^Bearer /, ''),
      validateur: entetes['If-None-Match'] ?? '',
    };
    requetes.push(requete);
    const premiere = repondre(requete);
    if (premiere === 'jamais') return new Promise<Response>(() => undefined);
    const reponse = await premiere;
    if (reponse === 'reseau') throw new TypeError('Failed to fetch');
    const statut = reponse.statut ?? 200;
    const entetesReponse: Record<string, string> = {
      'Content-Type': reponse.type ?? 'application/json',
    };
    if (reponse.etag) entetesReponse.ETag = reponse.etag;
    // A 304 carries no body (the Response constructor refuses one).
    const corps =
      statut === 304 ? null : (reponse.texte ?? JSON.stringify(reponse.corps ?? { ok: true }));
    return new Response(corps, { status: statut, headers: entetesReponse });
  };
  return { fetchPartage, requetes };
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

/**
 * A stand-in LAN server that keeps its copy as the host does: versions and
 * the 409 rule of the mutation route, replayed `op_uuid`s answered as done,
 * a revision per change, and the snapshot's validator with its 304.
 */
export function serveurAvecCopie(tables: Record<string, Record<string, unknown>[]>) {
  const etat = {
    revision: 7,
    tables: structuredClone(tables),
    appliquees: new Set<string>(),
    refus: [] as unknown[],
    /** Partial answers given. */
    partielles: 0,
    /**
     * What the next requests meet instead of the server, by route; 'perdue':
     * the change is applied and its answer lost on the way back.
     */
    panne: {
      mutate: null as 'reseau' | 'jamais' | 'perdue' | null,
      snapshot: null as 'reseau' | 'jamais' | null,
    },
  };
  const validateur = () => `"r${etat.revision}-x"`;
  // The copy at each revision, for partial reads.
  const historique = new Map([[etat.revision, structuredClone(etat.tables)]]);
  const avancer = () => {
    etat.revision += 1;
    historique.set(etat.revision, structuredClone(etat.tables));
  };
  /** Records written and ids gone between the copy at `depuis` and now, per table. */
  const changements = (depuis: Record<string, Record<string, unknown>[]>) => {
    const sortie: Record<string, unknown> = {};
    for (const [table, liste] of Object.entries(etat.tables)) {
      const avant = new Map((depuis[table] ?? []).map((f) => [f.id, JSON.stringify(f)]));
      const fiches = liste.filter((f) => avant.get(f.id) !== JSON.stringify(f));
      const ids = new Set(liste.map((f) => f.id));
      const retirees = [...avant.keys()].filter((id) => !ids.has(id));
      if (fiches.length + retirees.length > 0) sortie[table] = { fiches, retirees };
    }
    return sortie;
  };
  const muter = (r: Requete): Scriptee => {
    const m = r.corps ?? {};
    const op = String(m.op_uuid ?? '');
    if (etat.appliquees.has(op)) {
      return { corps: { ok: true, idempotent: true, revision: etat.revision } };
    }
    const table = String(m.table);
    const liste = (etat.tables[table] ??= []);
    if (m.type === 'delete') {
      etat.tables[table] = liste.filter((f) => f.id !== m.id);
      etat.appliquees.add(op);
      avancer();
      return { corps: { ok: true, revision: etat.revision } };
    }
    const record = m.record as Record<string, unknown>;
    const position = liste.findIndex((f) => f.id === record.id);
    const base = typeof m.base_version === 'number' ? m.base_version : undefined;
    let version = 1;
    if (position >= 0) {
      const actuelle = Number(liste[position].version_enregistrement ?? 1);
      if (base !== undefined && m.force !== true && base < actuelle) {
        return {
          statut: 409,
          corps: { ok: false, conflit: true, current: liste[position], revision: etat.revision },
        };
      }
      version = Math.max(actuelle, base ?? 0) + 1;
    }
    const stockee = { ...record, version_enregistrement: version, op_uuid: op };
    if (position >= 0) liste[position] = stockee;
    else liste.push(stockee);
    etat.appliquees.add(op);
    avancer();
    return { corps: { ok: true, record: stockee, revision: etat.revision } };
  };
  const serveur = serveurFactice((r): Reponse => {
    if (r.chemin.includes('/api/wifi/mutate')) {
      if (etat.panne.mutate === 'perdue') {
        muter(r);
        return 'reseau';
      }
      return etat.panne.mutate ?? muter(r);
    }
    if (r.chemin.includes('/api/wifi/snapshot')) {
      if (etat.panne.snapshot) return etat.panne.snapshot;
      if (r.validateur === validateur()) return { statut: 304, etag: validateur() };
      const commun = {
        ok: true,
        compte: { identifiant: 'awa', nom_complet: 'Awa D.', role: 'gestionnaire' },
        structure: {},
        revision: etat.revision,
        ...(etat.refus.length > 0 ? { refus_mutations: etat.refus } : {}),
      };
      const base = /^"r(\d+)-x"$/.exec(r.validateur);
      const depuis = base ? historique.get(Number(base[1])) : undefined;
      if (r.chemin.includes('partiel=1') && depuis) {
        etat.partielles += 1;
        return {
          etag: validateur(),
          corps: {
            ...commun,
            partiel: true,
            revision_base: Number(base![1]),
            tables: changements(depuis),
          },
        };
      }
      return { etag: validateur(), corps: { ...commun, tables: etat.tables, tombstones: [] } };
    }
    return { corps: { ok: true } };
  });
  /** Another writer changes a record on the server's copy. */
  const ecrireAilleurs = (table: string, fiche: Record<string, unknown>) => {
    const liste = (etat.tables[table] ??= []);
    const position = liste.findIndex((f) => f.id === fiche.id);
    if (position >= 0) liste[position] = fiche;
    else liste.push(fiche);
    avancer();
  };
  return { ...serveur, etat, ecrireAilleurs };
}
