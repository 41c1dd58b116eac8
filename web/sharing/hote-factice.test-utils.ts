// A stand-in host for unit tests of the principal device: it answers the
// LAN commands the way the host's server state does (a pull hands the queue
// over once), installed where the bridge looks for a desktop host.
export interface EtatHoteFactice {
  actif: boolean;
  file: unknown[];
  comptesMaj: unknown[] | null;
  invitationsMaj: unknown[] | null;
  snapshots: string[];
  commandes: string[];
  revoques: string[];
}

type Fenetre = { __KALVOR_HOTE__?: unknown };

export function installerHoteFactice(): EtatHoteFactice {
  const etat: EtatHoteFactice = {
    actif: false,
    file: [],
    comptesMaj: null,
    invitationsMaj: null,
    snapshots: [],
    commandes: [],
    revoques: [],
  };
  const statut = () =>
    JSON.stringify({
      actif: etat.actif,
      ip: '10.77.0.1',
      port: 47820,
      url_base: etat.actif ? 'http://10.77.0.1:47820' : '',
      sessions: [],
      revision: 1 + etat.snapshots.length,
    });
  (window as unknown as Fenetre).__KALVOR_HOTE__ = {
    invoke(commande: string, args: Record<string, unknown>): Promise<unknown> {
      etat.commandes.push(commande);
      switch (commande) {
        case 'demarrer_serveur_wifi':
          etat.actif = true;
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
        case 'tirer_mutations_wifi': {
          const resultat = JSON.stringify({
            mutations: etat.file,
            comptes_maj: etat.comptesMaj,
            invitations_maj: etat.invitationsMaj,
            sessions: [{ token: 'a'.repeat(64), identifiant: 'awa' }],
            revision: 7,
          });
          etat.file = [];
          etat.comptesMaj = null;
          etat.invitationsMaj = null;
          return Promise.resolve(resultat);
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

export function retirerHoteFactice(): void {
  delete (window as unknown as Fenetre).__KALVOR_HOTE__;
}
