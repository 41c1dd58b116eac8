import { describe, expect, it, vi } from 'vitest';
import { moduleParTable } from '../../core';
import type { ConflitSync } from '../../backup';
import { ajouterBrouillon, CLE_FILE_BROUILLONS, lireFileBrouillons } from './brouillons';
import type { MutationCollaborateur } from '../protocole/mutation';
import { CLE_TOKEN_COLLABORATEUR, ClientCollaborateur } from './client-collaborateur';
import {
  serveurFactice,
  stockageMemoire,
  type Reponse,
  type Requete,
} from './serveur-factice.test-utils';

const T = 'joueurs_quorvane';
const MODULE = moduleParTable(T)!;
const up = (op: string, id: string, nom = id): MutationCollaborateur => ({
  op_uuid: op,
  type: 'upsert',
  table: T,
  record: { id, nom_surnom: nom, version_enregistrement: 2 },
  base_version: 1,
  cree_le: 't',
});
const SNAPSHOT = {
  ok: true,
  compte: { identifiant: 'awa', nom_complet: 'Awa D.', role: 'operateur' },
  structure: { nomOrganisme: 'FC Quartier' },
  tables: { [T]: [{ id: 'a', nom_surnom: 'A', op_uuid: 'op-a', version_enregistrement: 3 }] },
};

function preparer(
  mutation: (r: Requete) => Reponse,
  snapshot: (r: Requete) => Reponse = () => ({ corps: SNAPSHOT }),
) {
  const serveur = serveurFactice((r) => (r.chemin.includes('mutate') ? mutation(r) : snapshot(r)));
  const local = stockageMemoire();
  const session = stockageMemoire();
  const conflits: ConflitSync[] = [];
  const client = new ClientCollaborateur({
    stockageLocal: local,
    stockageSession: session,
    structureAvecDefauts: (s) => ({ defaut: true, ...(s as object) }),
    ajouterConflits: (c) => conflits.push(...c),
    fetchPartage: serveur.fetchPartage,
  });
  return { client, local, session, conflits, serveur };
}

async function connecte(p: ReturnType<typeof preparer>) {
  await p.client.ouvrirSession('t'.repeat(64), SNAPSHOT.compte, SNAPSHOT.structure);
  return p;
}

const envoyes = (p: ReturnType<typeof preparer>) =>
  p.serveur.requetes.filter((r) => r.chemin.includes('mutate')).map((r) => r.corps?.op_uuid);

describe('rejouerBrouillons', () => {
  it.each([
    [
      'network failure at entry 2 of 3: entries 2 and 3 stay, in order',
      'o2',
      'reseau',
      ['o2', 'o3'],
      ['o1', 'o2'],
      true,
    ],
    [
      'a 401 stops with the queue as it was and signs out',
      'o1',
      { statut: 401, corps: { ok: false, erreur: 'Session révoquée par le Propriétaire.' } },
      ['o1', 'o2', 'o3'],
      ['o1'],
      false,
    ],
    [
      'a 409 sends the entry to the conflict dialog and goes on',
      'o2',
      { statut: 409, corps: { ok: false, current: { id: 'b', nom_surnom: 'serveur' } } },
      [],
      ['o1', 'o2', 'o3'],
      true,
    ],
    [
      'an answer that is not JSON is a network failure',
      'o1',
      { texte: '<html>portail</html>', type: 'text/html' },
      ['o1', 'o2', 'o3'],
      ['o1'],
      true,
    ],
  ] as const)('%s', async (_cas, op, reponse, reste, tentes, session) => {
    const p = await connecte(
      preparer((r) => (r.corps?.op_uuid === op ? reponse : { corps: { ok: true } })),
    );
    for (const m of [up('o1', 'a'), up('o2', 'b'), up('o3', 'c')]) ajouterBrouillon(p.local, m);
    await p.client.rejouerBrouillons();
    expect(lireFileBrouillons(p.local).map((m) => m.op_uuid)).toEqual(reste);
    expect(envoyes(p)).toEqual(tentes);
    expect(p.client.etat.token !== null).toBe(session);
    if (!session) {
      expect(p.session.lire(CLE_TOKEN_COLLABORATEUR)).toBeNull();
      expect(p.client.etat.messageRejoindre).toBe('Session révoquée par le Propriétaire.');
    }
    if (reponse === 'reseau') expect(p.client.etat.enLigne).toBe(false);
    const attendus =
      typeof reponse === 'object' && 'statut' in reponse && reponse.statut === 409 ? 1 : 0;
    expect(p.conflits).toHaveLength(attendus);
    if (attendus)
      expect(p.conflits[0]).toMatchObject({
        id: 'b',
        table: T,
        source: 'wifi',
        distant: { nom_surnom: 'serveur' },
      });
  });

  it('never loses a draft saved while a replay is between two entries', async () => {
    let liberer: () => void = () => undefined;
    const bloque = new Promise<{ corps: unknown }>(
      (r) => (liberer = () => r({ corps: { ok: true } })),
    );
    let envoiEnAttente: () => void = () => undefined;
    const enAttente = new Promise<void>((r) => (envoiEnAttente = r));
    const p = await connecte(
      preparer((r) => {
        if (r.corps?.op_uuid === 'o1') {
          envoiEnAttente();
          return bloque;
        }
        // The network drops for the save made meanwhile.
        return r.corps?.op_uuid === 'o1' || r.corps?.op_uuid === 'o2'
          ? { corps: { ok: true } }
          : 'reseau';
      }),
    );
    ajouterBrouillon(p.local, up('o1', 'a'));
    ajouterBrouillon(p.local, up('o2', 'b'));
    const replay = p.client.rejouerBrouillons();
    await enAttente;
    const sauve = await p.client
      .source()
      .enregistrer(MODULE, { nom_surnom: 'Pendant' }, { utilisateur: 'awa', modeFormation: false });
    expect(sauve).toMatchObject({
      ok: true,
      message: expect.stringContaining('Hors ligne') as unknown,
    });
    liberer();
    await replay;
    const file = lireFileBrouillons(p.local);
    expect(file.map((m) => m.record?.nom_surnom)).toEqual(['Pendant']);
    expect(p.client.etat.brouillons).toBe(1);
  });
});

describe('envoyerMutation', () => {
  it.each([
    [
      '401 signs out with the server message',
      { statut: 401, corps: { ok: false, erreur: 'Session révoquée.' } },
      { ok: false, message: 'Session révoquée.' },
    ],
    [
      '403 is a refusal for the role',
      { statut: 403, corps: { ok: false } },
      { ok: false, message: 'Action refusée pour votre rôle.' },
    ],
    [
      '409 opens the conflict',
      { statut: 409, corps: { ok: false, current: { id: 'a', v: 9 } } },
      {
        ok: false,
        conflit: true,
        message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
      },
    ],
    [
      'a refusal keeps its text',
      { statut: 400, corps: { ok: false, erreur: 'Enregistrement manquant.' } },
      { ok: false, message: 'Enregistrement manquant.' },
    ],
    [
      'a non-JSON answer is a network failure: queued',
      { texte: 'Bad gateway', type: 'text/plain', statut: 502 },
      { ok: true, horsLigne: true },
    ],
    [
      'an accepted change',
      { corps: { ok: true, record: { id: 'a', version_enregistrement: 4 } } },
      { ok: true, record: { id: 'a', version_enregistrement: 4 } },
    ],
  ] as const)('%s', async (_cas, reponse, attendu) => {
    const p = await connecte(preparer(() => reponse));
    const r = await p.client.envoyerMutation(up('o1', 'a', 'A revu'));
    expect(r).toMatchObject(attendu);
    expect(lireFileBrouillons(p.local)).toHaveLength('horsLigne' in attendu ? 1 : 0);
    if ('horsLigne' in attendu) {
      expect(p.client.etat.enLigne).toBe(false);
      expect(p.client.etat.tables[T]).toEqual([up('o1', 'a', 'A revu').record]);
    }
    const statut = 'statut' in reponse ? reponse.statut : 200;
    expect(p.client.etat.token === null).toBe(statut === 401);
    expect(p.conflits).toHaveLength(statut === 409 ? 1 : 0);
  });

  it('refuses without a session', async () => {
    const p = preparer(() => ({ corps: { ok: true } }));
    expect(await p.client.envoyerMutation(up('o1', 'a'))).toEqual({
      ok: false,
      message: 'Session Wi-Fi non active.',
    });
  });
});

describe('rafraichirSnapshot and the session', () => {
  it('lays the drafts over the tables and recounts', async () => {
    const p = preparer(() => ({ corps: { ok: true } }));
    ajouterBrouillon(p.local, up('o1', 'n', 'Nouveau'));
    await connecte(p);
    expect(p.client.etat.tables[T].map((f) => f.id)).toEqual(['n', 'a']);
    expect(p.client.etat.comptages[T]).toBe(2);
    expect(p.client.etat.structure).toEqual({ defaut: true, nomOrganisme: 'FC Quartier' });
    expect(p.client.etat.enLigne).toBe(true);
  });

  it.each([
    ['not JSON', { texte: 'oups', type: 'text/html' }, false, ''],
    ['ok false', { corps: { ok: false } }, false, ''],
    [
      '403',
      { statut: 403, corps: { ok: false } },
      true,
      'Session expirée ou révoquée par le Propriétaire.',
    ],
  ] as const)('an answer %s', async (_cas, reponse, revoque, message) => {
    let premier = true;
    const p = await connecte(
      preparer(
        () => ({ corps: { ok: true } }),
        () => {
          if (premier) {
            premier = false;
            return { corps: SNAPSHOT };
          }
          return reponse;
        },
      ),
    );
    await p.client.rafraichirSnapshot();
    expect(p.client.etat.enLigne).toBe(revoque);
    expect(p.client.etat.token === null).toBe(revoque);
    expect(p.client.etat.messageRejoindre).toBe(message);
    if (!revoque) expect(p.client.etat.tables[T]).toHaveLength(1);
  });

  it.each([
    ['bouton', "Vous avez été déconnecté de l'équipe."],
    ['inactivite', "Session Wi-Fi expirée après 5 minutes d'inactivité."],
    ['arriere-plan', "Session Wi-Fi fermée après 5 minutes d'inactivité."],
  ] as const)('signs out (%s), tells the server and keeps the drafts', async (cause, message) => {
    const p = await connecte(preparer(() => 'reseau'));
    ajouterBrouillon(p.local, up('o1', 'a'));
    await p.client.deconnecter(cause);
    expect(p.client.etat).toMatchObject({ token: null, compte: null, messageRejoindre: message });
    expect(p.session.lire(CLE_TOKEN_COLLABORATEUR)).toBeNull();
    expect(p.serveur.requetes.at(-1)).toMatchObject({
      methode: 'POST',
      chemin: '/api/wifi/logout',
      token: 't'.repeat(64),
    });
    expect(p.local.lire(CLE_FILE_BROUILLONS)).not.toBeNull();
  });

  it('resumes a stored session, or drops the token with the reason', async () => {
    const p = preparer(() => ({ corps: { ok: true } }));
    p.session.ecrire(CLE_TOKEN_COLLABORATEUR, 'x'.repeat(64));
    expect(await p.client.reprendreSession()).toBe(true);
    expect(p.client.etat.compte).toEqual(SNAPSHOT.compte);

    const q = preparer(
      () => ({ corps: { ok: true } }),
      () => 'reseau',
    );
    q.session.ecrire(CLE_TOKEN_COLLABORATEUR, 'x'.repeat(64));
    expect(await q.client.reprendreSession()).toBe(false);
    expect(q.session.lire(CLE_TOKEN_COLLABORATEUR)).toBeNull();
    expect(q.client.etat.messageRejoindre).toBe('Réseau Wi-Fi temporairement inaccessible.');
  });
});

describe('records sent and conflicts settled', () => {
  it('an edit sends version base + 1 with a new op_uuid over the shared copy', async () => {
    const p = await connecte(preparer(() => ({ corps: { ok: true } })));
    await p.client
      .source()
      .enregistrer(
        MODULE,
        { id: 'a', op_uuid: 'op-a', poste_terrain: 'Gardien' },
        { utilisateur: 'awa', modeFormation: false, versionBase: 3 },
      );
    const corps = p.serveur.requetes.find((r) => r.chemin.includes('mutate'))!.corps!;
    expect(corps).toMatchObject({ type: 'upsert', table: T, base_version: 3, force: false });
    const record = corps.record as Record<string, unknown>;
    expect(record).toMatchObject({
      id: 'a',
      nom_surnom: 'A',
      poste_terrain: 'Gardien',
      version_enregistrement: 4,
      est_formation: false,
    });
    expect(record.op_uuid).not.toBe('op-a');
    expect(corps.op_uuid).toBe(record.op_uuid);
  });

  it('keeping the local version sends it on the distant version and drops the drafts of that record', async () => {
    const p = await connecte(preparer(() => ({ corps: { ok: true } })));
    ajouterBrouillon(p.local, up('o1', 'a'));
    ajouterBrouillon(p.local, up('o2', 'b'));
    ajouterBrouillon(p.local, { op_uuid: 'o3', type: 'delete', table: T, id: 'a', cree_le: 't' });
    await p.client.resoudreConflitWifi(
      {
        table: T,
        id: 'a',
        local: { id: 'a', nom_surnom: 'moi' },
        distant: { id: 'a', version_enregistrement: 5 },
        source: 'wifi',
      },
      'local',
    );
    const force = p.serveur.requetes.find((r) => r.chemin.includes('mutate'))!.corps!;
    // Not forced: a change made after the one the dialog showed is not erased.
    expect(force).toMatchObject({
      type: 'upsert',
      table: T,
      base_version: 5,
      force: false,
      record: { nom_surnom: 'moi', version_enregistrement: 6 },
    });
    expect(lireFileBrouillons(p.local).map((m) => m.op_uuid)).toEqual(['o2', 'o3']);
  });
});

describe('the 4-second work', () => {
  it('replays while drafts wait, otherwise refreshes, and stops with its timer', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    try {
      const p = await connecte(preparer(() => ({ corps: { ok: true } })));
      ajouterBrouillon(p.local, up('o1', 'a'));
      const chemins = () => p.serveur.requetes.map((r) => r.chemin);
      const avant = chemins().length;
      p.client.demarrerMinuterie();
      await vi.advanceTimersByTimeAsync(4000);
      await vi.waitFor(() =>
        expect(chemins().slice(avant)).toEqual(['/api/wifi/mutate', '/api/wifi/snapshot']),
      );
      await vi.advanceTimersByTimeAsync(4000);
      await vi.waitFor(() => expect(chemins().slice(avant)).toHaveLength(3));
      expect(chemins().at(-1)).toBe('/api/wifi/snapshot');
      p.client.arreterMinuterie();
      await vi.advanceTimersByTimeAsync(8000);
      expect(chemins().slice(avant)).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it('sends the drafts as soon as the network comes back, not at the next tick', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    try {
      const p = await connecte(preparer(() => ({ corps: { ok: true } })));
      ajouterBrouillon(p.local, up('o1', 'a'));
      const chemins = () => p.serveur.requetes.map((r) => r.chemin);
      const avant = chemins().length;
      p.client.demarrerMinuterie();
      window.dispatchEvent(new Event('online'));
      await vi.waitFor(() =>
        expect(chemins().slice(avant)).toEqual(['/api/wifi/mutate', '/api/wifi/snapshot']),
      );
      expect(lireFileBrouillons(p.local)).toEqual([]);
      p.client.arreterMinuterie();
      window.dispatchEvent(new Event('online'));
      await vi.advanceTimersByTimeAsync(8000);
      expect(chemins().slice(avant)).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
