// A stand-in host for unit tests of the principal device: it answers the
// LAN commands the way the host's server state does (a pull shows the queue,
// each entry with its number, and an entry leaves only when acknowledged),
// installed where the bridge looks for a desktop host.
import type { ContextePartage } from './principal';

export const JOUEURS = 'joueurs_quorvane';

/** The principal's context in these tests: the application, defaults and the user. */
export const CONTEXTE_ESSAI: ContextePartage = {
  application: {
    nom: 'KALVOR Quorvane',
    version: '2.1.0',
    identifiantPaquet: 'com.kalvor.quorvane',
  },
  structureAvecDefauts: (s) => ({ nomOrganisme: 'Défaut', ...(s as object) }),
  utilisateurCourant: () => 'coach',
  // These tests push by hand; the watch's own cycle has a test of its own.
  delaiPousseeMs: null,
};

/** A collaborator's change to a player, as the server queues it. */
export function upsertJoueur(op: string, id: string, nom: string, utilisateur = 'awa') {
  return {
    op_uuid: op,
    type: 'upsert',
    table: JOUEURS,
    record: { id, nom_surnom: nom },
    utilisateur,
  };
}

export interface EtatHoteFactice {
  actif: boolean;
  /** The queue; an entry without `seq` gets the next number when first shown. */
  file: Record<string, unknown>[];
  /** Every acknowledgement received, as sent. */
  acquittements: number[][];
  /** Set to make the next pull's answer get lost on its way to the page. */
  perdreTirage: boolean;
  /** Set to make acknowledgements fail (the host stopped before taking them). */
  refuserAcquittements: boolean;
  comptesMaj: unknown[] | null;
  invitationsMaj: unknown[] | null;
  /** Every snapshot the server held, whole pushes and partial ones laid over. */
  snapshots: string[];
  /** Partial pushes as sent. */
  deltas: string[];
  /** Set to make the next partial push fail. */
  refuserDelta: boolean;
  commandes: string[];
  /** The port each start asked for. */
  portsDemandes: unknown[];
  revoques: string[];
}

type Fenetre = { __KALVOR_HOTE__?: unknown };

export function installerHoteFactice(): EtatHoteFactice {
  const etat: EtatHoteFactice = {
    actif: false,
    file: [],
    acquittements: [],
    perdreTirage: false,
    refuserAcquittements: false,
    comptesMaj: null,
    invitationsMaj: null,
    snapshots: [],
    deltas: [],
    refuserDelta: false,
    commandes: [],
    portsDemandes: [],
    revoques: [],
  };
  let numero = 0;
  const statut = () =>
    JSON.stringify({
      actif: etat.actif,
      ip: '10.77.0.1',
      port: 47820,
      url_base: etat.actif ? 'http://10.77.0.1:47820' : '',
      sessions: [],
      revision: etat.snapshots.length,
    });
  (window as unknown as Fenetre).__KALVOR_HOTE__ = {
    invoke(commande: string, args: Record<string, unknown>): Promise<unknown> {
      etat.commandes.push(commande);
      switch (commande) {
        case 'demarrer_serveur_wifi':
          etat.actif = true;
          etat.portsDemandes.push(args.port);
          etat.snapshots.push(String(args.snapshotJson));
          return Promise.resolve(statut());
        case 'etat_serveur_wifi':
          return Promise.resolve(statut());
        case 'arreter_serveur_wifi':
          etat.actif = false;
          return Promise.resolve(null);
        case 'maj_snapshot_wifi':
          etat.snapshots.push(String(args.snapshotJson));
          return Promise.resolve(JSON.stringify({ ok: true, revision: etat.snapshots.length }));
        case 'maj_snapshot_delta_wifi': {
          const delta = JSON.parse(String(args.deltaJson)) as Record<string, unknown>;
          etat.deltas.push(String(args.deltaJson));
          if (etat.refuserDelta || delta.revision_base !== etat.snapshots.length) {
            etat.refuserDelta = false;
            return Promise.reject(new Error('Envoi partiel refusé.'));
          }
          etat.snapshots.push(appliquerDelta(etat.snapshots.at(-1)!, delta));
          return Promise.resolve(JSON.stringify({ ok: true, revision: etat.snapshots.length }));
        }
        case 'tirer_mutations_wifi': {
          for (const m of etat.file) m.seq ??= ++numero;
          const resultat = JSON.stringify({
            mutations: etat.file,
            comptes_maj: etat.comptesMaj,
            invitations_maj: etat.invitationsMaj,
            sessions: [{ token: 'a'.repeat(64), identifiant: 'awa' }],
            revision: 7,
          });
          if (etat.perdreTirage) {
            etat.perdreTirage = false;
            return Promise.reject(new Error('Hôte injoignable : réponse perdue'));
          }
          return Promise.resolve(resultat);
        }
        case 'acquitter_mutations_wifi': {
          if (etat.refuserAcquittements) return Promise.reject(new Error('Hôte injoignable'));
          const numeros = (args.numeros as number[]).slice();
          etat.acquittements.push(numeros);
          etat.file = etat.file.filter((m) => !numeros.includes(m.seq as number));
          // The lists are shown until the page says it stored them.
          if (args.comptes === true) etat.comptesMaj = null;
          if (args.invitations === true) etat.invitationsMaj = null;
          return Promise.resolve(JSON.stringify({ ok: true }));
        }
        case 'revoquer_session_wifi':
          etat.revoques.push(String(args.token));
          return Promise.resolve(null);
        default:
          return Promise.reject(new Error(`commande inconnue ${commande}`));
      }
    },
  };
  return etat;
}

type Fiche = { id: string };
type DeltaTable = { retirees: string[]; fiches: Fiche[]; positions: number[] };

/** Lays a partial push over a snapshot's text, as the host does. */
function appliquerDelta(snapshotJson: string, delta: Record<string, unknown>): string {
  const snapshot = JSON.parse(snapshotJson) as Record<string, unknown>;
  const tables = snapshot.tables as Record<string, Fiche[]>;
  for (const [nom, d] of Object.entries(delta.tables as Record<string, DeltaTable>)) {
    const changees = new Set([...d.retirees, ...d.fiches.map((f) => f.id)]);
    const liste = (tables[nom] ?? []).filter((f) => !changees.has(f.id));
    d.fiches.forEach((f, i) => liste.splice(d.positions[i], 0, f));
    tables[nom] = liste;
  }
  for (const [membre, valeur] of Object.entries(delta)) {
    if (membre !== 'tables' && membre !== 'revision_base') snapshot[membre] = valeur;
  }
  return JSON.stringify(snapshot);
}

export function retirerHoteFactice(): void {
  delete (window as unknown as Fenetre).__KALVOR_HOTE__;
}
