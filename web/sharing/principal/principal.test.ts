import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as core from '../../core';
import { baseEssai as db } from '../../core/base-essai.fixture';
import {
  ecrireMeta,
  enregistrerCompte,
  enregistrerFiche,
  lireBoiteReception,
  lireComptes,
  lireFiche,
  lireJournal,
  lireMeta,
  type Compte,
} from '../../core';
import {
  installerHoteFactice,
  retirerHoteFactice,
  type EtatHoteFactice,
  CONTEXTE_ESSAI as CONTEXTE,
  JOUEURS,
  upsertJoueur as upsert,
} from './hote-factice.test-utils';
import { MESSAGE_SANS_HOTE } from './messages';
import { PartagePrincipal } from './principal';
import { CLE_DERNIER_PARTAGE } from './reprise';
import { construireSnapshot } from './snapshot';
import { configurerPartage, oublierPartage, pousserSnapshotSiPartageActif } from './partage-defaut';

vi.mock('../../core', async (original) => {
  const m = await original<typeof import('../../core')>();
  return {
    ...m,
    appliquerEntreeBoite: vi.fn(m.appliquerEntreeBoite),
    lireBoiteReception: vi.fn(m.lireBoiteReception),
  };
});

let hote: EtatHoteFactice;
let partage: PartagePrincipal;

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
  hote = installerHoteFactice();
  partage = new PartagePrincipal(CONTEXTE);
});

afterEach(() => {
  partage.liberer();
  oublierPartage();
  retirerHoteFactice();
  vi.useRealTimers();
});

describe('construireSnapshot', () => {
  it('lists its members in order, leaves training records out and fills expire_le_ms', async () => {
    await enregistrerFiche(JOUEURS, { id: 'j1', nom_surnom: 'Awa' }, 'coach');
    await enregistrerFiche(JOUEURS, { id: 'f1', nom_surnom: 'Essai' }, 'coach', true);
    await ecrireMeta('invitations_equipe', [
      { code: '123456', expire_le: '2026-12-01T10:15:00.000Z' },
      { code: '654321', expire_le_ms: 5 },
    ]);
    const snapshot = JSON.parse(await construireSnapshot(CONTEXTE)) as Record<string, unknown>;
    expect(Object.keys(snapshot)).toEqual([
      'app_nom',
      'app_version',
      'identifiant_paquet',
      'structure',
      'comptes',
      'invitations',
      'tables_modules',
      'tables',
      'tombstones',
      'refus_mutations',
    ]);
    expect(snapshot.tables_modules).toEqual(core.TABLES_MODULES);
    expect(snapshot.refus_mutations).toEqual([]);
    const tables = snapshot.tables as Record<string, { id: string }[]>;
    // The teammates' answers ride beside the modules, which alone phones may change.
    expect(Object.keys(tables)).toEqual([...core.TABLES_MODULES, 'disponibilites']);
    expect(tables[JOUEURS].map((f) => f.id)).toEqual(['j1']);
    expect(snapshot.invitations).toEqual([
      {
        code: '123456',
        expire_le: '2026-12-01T10:15:00.000Z',
        expire_le_ms: Date.parse('2026-12-01T10:15:00.000Z'),
      },
      { code: '654321', expire_le_ms: 5 },
    ]);
    expect(snapshot.structure).toEqual({ nomOrganisme: 'Défaut' });
  });
});

describe('start, stop and boot', () => {
  it('journals the start and the stop, and only a host can share', async () => {
    const debut = await partage.basculer();
    expect(debut.ok).toBe(true);
    expect(debut.message).toBe(
      "Partage Wi-Fi local actif sur http://10.77.0.1:47820. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.",
    );
    expect(hote.snapshots).toEqual([await construireSnapshot(CONTEXTE)]);
    const fin = await partage.basculer();
    expect(fin.message).toBe(
      'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.',
    );
    expect(partage.etat.actif).toBe(false);
    expect((await lireJournal()).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual(
      [
        ['coach', 'DEMARRAGE_WIFI_LOCAL', 'http://10.77.0.1:47820', 'actif'],
        ['coach', 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete'],
      ],
    );
    retirerHoteFactice();
    expect((await partage.basculer()).message).toBe(MESSAGE_SANS_HOTE);
  });

  it('adopts a server still running at boot and cycles every 2 seconds, one cycle at a time', async () => {
    hote.actif = true;
    // Only the cycle's timer: the fake database schedules its own work on real timers.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    await partage.adopterAuDemarrage();
    expect(partage.etat.actif).toBe(true);
    await vi.advanceTimersByTimeAsync(1999);
    expect(hote.commandes).not.toContain('tirer_mutations_wifi');
    await vi.advanceTimersByTimeAsync(1);
    // A page that reloaded has pushed nothing yet: the first cycle pushes.
    await vi.waitFor(() => expect(hote.snapshots).toHaveLength(1));
    expect(hote.commandes.filter((c) => c === 'tirer_mutations_wifi')).toHaveLength(1);
    const [a, b] = await Promise.all([
      partage.cycleSynchroPartage(),
      partage.cycleSynchroPartage(),
    ]);
    expect([a.lance, b.lance]).toEqual([true, false]);
    await partage.arreter();
    await vi.advanceTimersByTimeAsync(6000);
    expect(hote.commandes.filter((c) => c === 'tirer_mutations_wifi')).toHaveLength(2);
  });
});

describe('cycleSynchroPartage', () => {
  it('saves pulled changes as the collaborator, takes back accounts and invitations, then pushes', async () => {
    await partage.demarrer();
    await enregistrerCompte({
      id: 'c1',
      identifiant: 'awa',
      premier_acces: true,
    } as unknown as Compte);
    hote.file = [
      upsert('op-1', 'j1', 'Awa'),
      { op_uuid: 'op-2', type: 'delete', table: JOUEURS, id: 'absent' },
    ];
    hote.comptesMaj = [{ id: 'c1', identifiant: 'awa', premier_acces: false, sel_hex: 'ab' }];
    hote.invitationsMaj = [{ code: '111111', statut: 'consommee' }];
    const evenements: unknown[] = [];
    partage.ecouter((e) => evenements.push(e));

    const r = await partage.cycleSynchroPartage();

    expect(r).toEqual({ lance: true, appliquees: 2, refusees: 0, pousse: true });
    expect((await lireFiche(JOUEURS, 'j1'))?.nom_surnom).toBe('Awa');
    const journal = (await lireJournal()).slice(1).map((e) => [e.utilisateur, e.action]);
    expect(journal).toEqual([
      ['awa', 'CREATION'],
      ['collab_wifi', 'SUPPRESSION_GROUPEE'],
    ]);
    expect((await lireComptes())[0].premier_acces).toBe(false);
    expect(await lireMeta('invitations_equipe', [])).toEqual([
      { code: '111111', statut: 'consommee' },
    ]);
    expect(hote.snapshots.at(-1)).toBe(await construireSnapshot(CONTEXTE));
    expect(partage.etat.revision).toBe(7);
    expect(partage.etat.sessions).toHaveLength(1);
    expect(evenements).toContainEqual({
      type: 'donnees',
      fiches: 2,
      comptes: 1,
      invitations: true,
      refusees: [],
    });
  });

  it('pushes nothing while nothing changed, and pushes a rebuild after a change', async () => {
    await partage.demarrer();
    await partage.cycleSynchroPartage();
    await partage.cycleSynchroPartage();
    expect(hote.snapshots).toHaveLength(1);
    configurerPartage(CONTEXTE);
    await pousserSnapshotSiPartageActif(); // not running: nothing
    expect(hote.snapshots).toHaveLength(1);

    await enregistrerFiche(JOUEURS, { id: 'j2', nom_surnom: 'Ibra' }, 'coach');
    expect(await partage.pousserSiModifie()).toBe(true);
    expect(hote.snapshots.at(-1)).toBe(await construireSnapshot(CONTEXTE));
    expect(await partage.pousserSiModifie()).toBe(false);
    // A journal entry alone is not shared data.
    await core.ajouterJournal('coach', 'TEST', 'x', 'y');
    await partage.cycleSynchroPartage();
    expect(hote.snapshots).toHaveLength(2);
  });

  it('pushes only what changed, laid over by the server into the bytes of a rebuild', async () => {
    await enregistrerFiche(JOUEURS, { id: 'b', nom_surnom: 'B' }, 'coach');
    await enregistrerFiche(JOUEURS, { id: 'd', nom_surnom: 'D' }, 'coach');
    await partage.demarrer();
    // The first push after a start builds on the started server's revision.
    await enregistrerFiche(JOUEURS, { id: 'e', nom_surnom: 'E' }, 'coach');
    expect(await partage.pousserSiModifie()).toBe(true);
    expect(hote.deltas).toHaveLength(1);
    expect(hote.snapshots.at(-1)).toBe(await construireSnapshot(CONTEXTE));
    const etapes: [string, () => Promise<unknown>][] = [
      [
        'new record between two',
        () => enregistrerFiche(JOUEURS, { id: 'c', nom_surnom: 'C' }, 'coach'),
      ],
      ['new first record', () => enregistrerFiche(JOUEURS, { id: 'a', nom_surnom: 'A' }, 'coach')],
      ['changed record', () => enregistrerFiche(JOUEURS, { id: 'd', nom_surnom: 'D2' }, 'coach')],
      ['deletion with its marker', () => core.supprimerFiches(JOUEURS, ['b', 'e'], 'coach')],
      ['invitations only', () => ecrireMeta('invitations_equipe', [{ code: '222222' }])],
    ];
    for (const [cas, etape] of etapes) {
      await etape();
      expect(await partage.pousserSiModifie(), cas).toBe(true);
      expect(hote.snapshots.at(-1), cas).toBe(await construireSnapshot(CONTEXTE));
    }
    expect(hote.deltas).toHaveLength(etapes.length + 1);
    expect(JSON.parse(hote.deltas.at(-1)!)).toEqual({
      revision_base: hote.snapshots.length - 1,
      tables: {},
      invitations: [{ code: '222222' }],
    });

    // A pulled change the store makes nothing of still travels: the
    // server laid it over its copy.
    hote.file = [{ op_uuid: 'op-z', type: 'delete', table: JOUEURS, id: 'zz', utilisateur: 'awa' }];
    await partage.cycleSynchroPartage();
    const delta = JSON.parse(hote.deltas.at(-1)!) as { tables: Record<string, unknown> };
    expect(delta.tables[JOUEURS]).toEqual({ retirees: ['zz'], fiches: [], positions: [] });
    expect(hote.snapshots.at(-1)).toBe(await construireSnapshot(CONTEXTE));

    // A refused partial push is followed by a whole one.
    hote.refuserDelta = true;
    const avant = hote.snapshots.length;
    await enregistrerFiche(JOUEURS, { id: 'f', nom_surnom: 'F' }, 'coach');
    expect(await partage.pousserSiModifie()).toBe(true);
    expect(hote.snapshots).toHaveLength(avant + 1);
    expect(hote.snapshots.at(-1)).toBe(await construireSnapshot(CONTEXTE));
    await enregistrerFiche(JOUEURS, { id: 'g', nom_surnom: 'G' }, 'coach');
    const deltas = hote.deltas.length;
    expect(await partage.pousserSiModifie()).toBe(true);
    expect(hote.deltas).toHaveLength(deltas + 1);
    expect(hote.snapshots.at(-1)).toBe(await construireSnapshot(CONTEXTE));
  });

  it('tells its listeners of the server only when its sessions or revision moved', async () => {
    await partage.demarrer();
    const etats: unknown[] = [];
    partage.ecouter((e) => {
      if (e.type === 'etat') etats.push(e.etat);
    });
    await partage.cycleSynchroPartage();
    expect(etats).toHaveLength(1);
    expect(partage.etat.sessions).toEqual([{ token: 'a'.repeat(64), identifiant: 'awa' }]);
    expect(partage.etat.revision).toBe(7);
    // Same sessions, same revision: an idle cycle repaints nothing.
    await partage.cycleSynchroPartage();
    await partage.cycleSynchroPartage();
    expect(etats).toHaveLength(1);
  });

  it('skips a refused mutation with a journal entry naming it and applies the rest', async () => {
    await partage.demarrer();
    hote.file = [
      upsert('op-1', 'j1', 'Un'),
      { op_uuid: 'op-2', type: 'upsert', table: 'inconnue', record: { id: 'x' } },
      { op_uuid: 'op-3', type: 'upsert', table: JOUEURS },
      { op_uuid: 'op-4', type: 'delete', table: JOUEURS },
      upsert('op-5', 'j5', 'Cinq'),
    ];
    const avant = hote.snapshots.length;
    const r = await partage.cycleSynchroPartage();
    expect(r).toMatchObject({ appliquees: 2, refusees: 3, pousse: true });
    expect(hote.snapshots.length).toBe(avant + 1);
    expect((await lireFiche(JOUEURS, 'j5'))?.nom_surnom).toBe('Cinq');
    const refus = (await lireJournal()).filter((e) => e.action === 'MUTATION_WIFI_REFUSEE');
    expect(refus.map((e) => [e.cible, e.details.split(';')[0]])).toEqual([
      ['inconnue:x', 'op=op-2'],
      [`${JOUEURS}:?`, 'op=op-3'],
      [`${JOUEURS}:?`, 'op=op-4'],
    ]);
    expect((await lireBoiteReception()).entrees).toEqual([]);
  });

  it('resumes a cut batch at its own next cycle, then skips the inbox while idle', async () => {
    await partage.demarrer();
    hote.file = [upsert('op-1', 'j1', 'Un')];
    vi.mocked(core.appliquerEntreeBoite).mockRejectedValueOnce(new Error('coupure'));
    expect((await partage.cycleSynchroPartage()).appliquees).toBe(0);
    expect((await partage.cycleSynchroPartage()).appliquees).toBe(1);
    expect((await lireFiche(JOUEURS, 'j1'))?.nom_surnom).toBe('Un');
    vi.mocked(core.lireBoiteReception).mockClear();
    await partage.cycleSynchroPartage();
    await partage.cycleSynchroPartage();
    expect(core.lireBoiteReception).not.toHaveBeenCalled();
    // A new batch is read back from the inbox again.
    hote.file = [upsert('op-2', 'j2', 'Deux')];
    expect((await partage.cycleSynchroPartage()).appliquees).toBe(1);
  });

  it('loses nothing when the page dies between the pull and the apply', async () => {
    await partage.demarrer();
    hote.file = [
      upsert('op-1', 'j1', 'Un'),
      upsert('op-2', 'j2', 'Deux'),
      upsert('op-1', 'j1', 'Un'),
    ];
    vi.mocked(core.appliquerEntreeBoite).mockRejectedValueOnce(new Error('page rechargée'));
    const coupe = await partage.cycleSynchroPartage();
    expect(coupe.pousse).toBe(false);
    expect(hote.file).toEqual([]); // the server handed its queue over
    expect((await lireBoiteReception()).entrees.map((e) => e.cle)).toEqual(['op-1', 'op-2']);

    // The reloaded page adopts the running server and resumes the inbox.
    partage.liberer();
    partage = new PartagePrincipal(CONTEXTE);
    await partage.adopterAuDemarrage();
    const reprise = await partage.cycleSynchroPartage();
    expect(reprise).toMatchObject({ appliquees: 2, refusees: 0, pousse: true });
    expect((await lireFiche(JOUEURS, 'j2'))?.nom_surnom).toBe('Deux');
    expect((await lireJournal()).filter((e) => e.action === 'CREATION')).toHaveLength(2);
    expect((await lireBoiteReception()).entrees).toEqual([]);
    // Pulled again (the collaborator resent it): applied once only.
    hote.file = [upsert('op-2', 'j2', 'Deux')];
    await partage.cycleSynchroPartage();
    expect((await lireFiche(JOUEURS, 'j2'))?.version_enregistrement).toBe(1);
  });
});

describe('hand-off: peek, then acknowledge', () => {
  const creations = async () =>
    (await lireJournal()).filter((e) => e.action === 'CREATION').map((e) => e.cible);

  it('acknowledges a batch only once its inbox transaction has committed', async () => {
    await partage.demarrer();
    hote.file = [upsert('op-1', 'j1', 'Un'), upsert('op-2', 'j2', 'Deux')];
    // A collaborator's first access changed the accounts on the server.
    hote.comptesMaj = [{ id: 'c1', identifiant: 'awa', premier_acces: false }];
    const refus = (): never => {
      throw new Error('disque plein');
    };
    db.boiteReception.hook('creating', refus);
    try {
      expect((await partage.cycleSynchroPartage()).appliquees).toBe(0);
    } finally {
      db.boiteReception.hook('creating').unsubscribe(refus);
    }
    // Nothing stored, so nothing acknowledged: the host still holds both.
    expect(hote.acquittements).toEqual([]);
    expect(hote.file.map((m) => m.op_uuid)).toEqual(['op-1', 'op-2']);
    expect(hote.comptesMaj).not.toBeNull();
    expect(await lireFiche(JOUEURS, 'j1')).toBeFalsy();

    expect((await partage.cycleSynchroPartage()).appliquees).toBe(2);
    expect(hote.acquittements).toEqual([[1, 2]]);
    expect(hote.file).toEqual([]);
    expect(hote.comptesMaj).toBeNull();
    expect((await lireComptes()).map((c) => [c.id, c.premier_acces])).toEqual([['c1', false]]);
    expect(await creations()).toEqual([`${JOUEURS}:j1`, `${JOUEURS}:j2`]);
  });

  it('applies once a batch whose answer or acknowledgement was lost', async () => {
    await partage.demarrer();
    hote.file = [upsert('op-1', 'j1', 'Un')];
    hote.perdreTirage = true;
    await partage.cycleSynchroPartage();
    expect(await lireFiche(JOUEURS, 'j1')).toBeFalsy();
    // The host never heard back: the entry is shown again, with a new one.
    hote.refuserAcquittements = true;
    await partage.cycleSynchroPartage();
    expect((await lireFiche(JOUEURS, 'j1'))?.nom_surnom).toBe('Un');
    hote.file.push({ op_uuid: 'op-2', type: 'delete', table: JOUEURS, id: 'j1' });
    hote.refuserAcquittements = false;
    // A reloaded page meets the same entries in the host's queue.
    partage.liberer();
    partage = new PartagePrincipal(CONTEXTE);
    await partage.adopterAuDemarrage();
    await partage.cycleSynchroPartage();
    await partage.cycleSynchroPartage();
    expect(hote.file).toEqual([]);
    expect(await lireFiche(JOUEURS, 'j1')).toBeFalsy();
    expect(await creations()).toEqual([`${JOUEURS}:j1`]);
    expect((await lireJournal()).filter((e) => e.action === 'SUPPRESSION_GROUPEE')).toHaveLength(1);
  });

  it('pushes a change of the team screen through the store watch alone', async () => {
    partage.liberer();
    partage = new PartagePrincipal({ ...CONTEXTE, delaiPousseeMs: 0 });
    await partage.demarrer();
    const avant = hote.snapshots.length;
    await enregistrerCompte({
      id: 'c-ines',
      identifiant: 'ines',
      actif: true,
    } as unknown as Compte);
    await ecrireMeta('invitations_equipe', [{ code: '222222', statut: 'active' }]);
    // The watch pushes a period after the change; a loaded machine may take longer.
    await vi.waitFor(() => expect(hote.snapshots.at(-1)).toContain('222222'), { timeout: 10_000 });
    expect(hote.snapshots.at(-1)).toContain('c-ines');
    expect(hote.snapshots.length).toBeGreaterThan(avant);
    expect(hote.snapshots.at(-1)).toBe(await construireSnapshot(CONTEXTE));
  });
});

describe('resume at start-up', () => {
  /** The host ended with the page (a restart of the application), then the page boots. */
  async function redemarrerApplication(): Promise<void> {
    partage.liberer();
    hote.actif = false;
    partage = new PartagePrincipal(CONTEXTE);
    await partage.adopterAuDemarrage();
  }

  it('starts sharing again on the same port when it ran at the last stop, and says so', async () => {
    await ecrireMeta(CLE_DERNIER_PARTAGE, { actif: true, port: 47823 });
    expect(await partage.repriseVoulue()).toBe(true);
    await redemarrerApplication();
    expect(hote.portsDemandes).toEqual([47823]);
    expect(partage.etat.actif).toBe(true);
    expect(partage.reprisAuDemarrage).toBe(true);
    expect((await lireJournal()).at(-1)).toMatchObject({
      action: 'DEMARRAGE_WIFI_LOCAL',
      details: 'reprise',
    });
    // Started by hand afterwards: no longer a resume.
    await partage.arreter();
    await partage.demarrer();
    expect(partage.reprisAuDemarrage).toBe(false);
  });

  it.each([
    ['the owner stopped it', async () => partage.arreter()],
    ['the setting is off', async () => partage.definirReprise(false)],
  ])('leaves it stopped when %s', async (_cas, avantArret) => {
    await partage.demarrer();
    await avantArret();
    await redemarrerApplication();
    expect(hote.portsDemandes).toEqual([47820]);
    expect(partage.etat.actif).toBe(false);
    expect(partage.reprisAuDemarrage).toBe(false);
  });

  it('adopts a server still running after a reload instead of starting one', async () => {
    await partage.demarrer();
    partage.liberer();
    partage = new PartagePrincipal(CONTEXTE);
    await partage.adopterAuDemarrage();
    expect(hote.portsDemandes).toEqual([47820]);
    expect(partage.etat.actif).toBe(true);
    expect(partage.reprisAuDemarrage).toBe(false);
  });
});

describe('revoquerAppareil', () => {
  it('revokes the token, journals it and drops the device from the list', async () => {
    await partage.demarrer();
    await partage.cycleSynchroPartage();
    const session = { token: 'a'.repeat(64), identifiant: 'awa', device_label: 'iPhone / iPad' };
    const r = await partage.revoquerAppareil(session);
    expect(r.message).toBe('Appareil « awa (iPhone / iPad) » déconnecté et révoqué immédiatement.');
    expect(hote.revoques).toEqual([session.token]);
    expect(partage.etat.sessions).toEqual([]);
    const entree = (await lireJournal()).at(-1);
    expect([entree?.action, entree?.cible, entree?.details]).toEqual([
      'REVOCATION_APPAREIL_WIFI',
      'awa (iPhone / iPad)',
      'aaaaaaaaaa',
    ]);
  });
});

describe('ConstructeurSnapshot', () => {
  it('gives the bytes of a full rebuild while re-reading only the tables reported changed', async () => {
    const { ConstructeurSnapshot } = await import('./snapshot');
    const constructeur = new ConstructeurSnapshot(CONTEXTE);
    const arret = core.surveillerTables(core.TABLES_MODULES, (t) => constructeur.invalider(t));
    try {
      await enregistrerFiche(JOUEURS, { id: 'j1', nom_surnom: 'Un' }, 'coach');
      expect(await constructeur.construire()).toBe(await construireSnapshot(CONTEXTE));
      await enregistrerFiche('caisse_quorvane', { id: 'c1', libelle: 'Cotisation' }, 'coach');
      await enregistrerFiche(JOUEURS, { id: 'j1', nom_surnom: 'Un revu' }, 'coach');
      await core.ecrireParametre('structure', { nomOrganisme: 'FC Moungali' });
      await core.supprimerFiches(JOUEURS, ['j1'], 'coach');
      expect(await constructeur.construire()).toBe(await construireSnapshot(CONTEXTE));
      // Records changed one by one land in key order, leave when deleted or
      // moved to training, and a batch or a cleared table is read again.
      for (const id of ['m', 'a', 'z', 'k']) {
        await enregistrerFiche(JOUEURS, { id, nom_surnom: `Joueur ${id}` }, 'coach');
        expect(await constructeur.construire()).toBe(await construireSnapshot(CONTEXTE));
      }
      await core.supprimerFiches(JOUEURS, ['a'], 'coach');
      await enregistrerFiche(JOUEURS, { id: 'k', nom_surnom: 'Essai' }, 'coach', true);
      await enregistrerFiche(JOUEURS, { id: 'b', nom_surnom: 'Deux' }, 'coach');
      expect(await constructeur.construire()).toBe(await construireSnapshot(CONTEXTE));
      await core.enregistrerFiches(
        JOUEURS,
        Array.from({ length: 60 }, (_, i) => ({ id: `lot-${i}`, nom_surnom: `Lot ${i}` })),
        'coach',
      );
      expect(await constructeur.construire()).toBe(await construireSnapshot(CONTEXTE));
      await db.tableFiches(JOUEURS).clear();
      expect(await constructeur.construire()).toBe(await construireSnapshot(CONTEXTE));
    } finally {
      arret();
    }
  });
});
