import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { baseEssai as db } from './base-essai.fixture';
import {
  appliquerComptesEtInvitationsRecus,
  appliquerEntreeBoite,
  BaseKalvor,
  CLE_BOITE_RECEPTION,
  deposerLotRecu,
  lireBoiteReception,
  lireFiche,
  lireJournal,
  lireMeta,
  OPERATIONS_TRAITEES_GARDEES,
  schemaBase,
  VERSION_SCHEMA,
} from './index';

const JOUEURS = 'joueurs_quorvane';

function upsert(op: string, id: string, nom: string, seq?: number) {
  return { op_uuid: op, type: 'upsert', table: JOUEURS, record: { id, nom_surnom: nom }, seq };
}

async function toutAppliquer(base: BaseKalvor = db): Promise<string[]> {
  const issues: string[] = [];
  for (const e of (await lireBoiteReception(base)).entrees) {
    issues.push(`${e.cle}:${(await appliquerEntreeBoite(e, base)).statut}`);
  }
  return issues;
}

const journalFiches = async (base: BaseKalvor = db) =>
  (await lireJournal(base))
    .filter((e) => e.action !== 'MUTATION_WIFI_REFUSEE')
    .map((e) => `${e.action} ${e.cible}`);

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
});

describe('inbox table', () => {
  it('takes an op_uuid it already holds, waiting or applied, only once', async () => {
    await deposerLotRecu({
      mutations: [upsert('op-1', 'j1', 'Awa', 1), upsert('op-2', 'j2', 'Binta', 2)],
    });
    // The same batch offered again before anything was applied.
    await deposerLotRecu({ mutations: [upsert('op-1', 'j1', 'Awa', 1)] });
    expect((await lireBoiteReception()).entrees.map((e) => e.cle)).toEqual(['op-1', 'op-2']);
    expect(await toutAppliquer()).toEqual(['op-1:appliquee', 'op-2:appliquee']);

    // Offered again after being applied (an acknowledgement lost), beside
    // a new one and a delete sent twice in one batch.
    const suppression = { op_uuid: 'op-4', type: 'delete', table: JOUEURS, id: 'j1', seq: 4 };
    await deposerLotRecu({
      mutations: [upsert('op-2', 'j2', 'Binta', 2), upsert('op-3', 'j3', 'Coumba', 3), suppression],
    });
    await deposerLotRecu({ mutations: [suppression] });
    expect(await toutAppliquer()).toEqual(['op-3:appliquee', 'op-4:appliquee']);
    expect(await toutAppliquer()).toEqual([]);
    expect((await lireFiche(JOUEURS, 'j2'))?.version_enregistrement).toBe(1);
    expect(await lireFiche(JOUEURS, 'j1')).toBeFalsy();
    expect(await journalFiches()).toEqual([
      `CREATION ${JOUEURS}:j1`,
      `CREATION ${JOUEURS}:j2`,
      `CREATION ${JOUEURS}:j3`,
      `SUPPRESSION_GROUPEE ${JOUEURS}`,
    ]);
  });

  it('refuses, journals once and takes out a change the store cannot hold, writing nothing', async () => {
    const cas: [Record<string, unknown>, string][] = [
      [{ ...upsert('op-t', 'j1', 'Awa'), table: 'comptes' }, 'table inconnue « comptes »'],
      [{ ...upsert('op-p', 'j1', 'Awa'), table: '__proto__' }, 'table inconnue « __proto__ »'],
      [{ ...upsert('op-v', 'j1', 'Awa'), table: undefined }, 'table inconnue «  »'],
      [{ op_uuid: 'op-r', type: 'upsert', table: JOUEURS }, 'enregistrement manquant'],
      [{ ...upsert('op-i', '', 'Awa') }, 'enregistrement sans identifiant'],
      [{ op_uuid: 'op-d', type: 'delete', table: JOUEURS }, 'identifiant à supprimer manquant'],
      [{ ...upsert('op-m', 'j1', 'Awa'), type: 'move' }, 'type de mutation inconnu « move »'],
    ];
    const lot = { mutations: [...cas.map(([m]) => m), upsert('op-ok', 'j9', 'Binta')] };
    await deposerLotRecu(lot);
    expect(await toutAppliquer()).toEqual([
      ...cas.map(([m]) => `${String(m.op_uuid)}:refusee`),
      'op-ok:appliquee',
    ]);
    // The same batch handed over again (its acknowledgement lost): nothing twice.
    await deposerLotRecu(lot);
    expect(await toutAppliquer()).toEqual([]);
    const refus = (await lireJournal()).filter((e) => e.action === 'MUTATION_WIFI_REFUSEE');
    expect(refus.map((e) => e.details)).toEqual(
      cas.map(([m, motif]) => `op=${String(m.op_uuid)};motif=${motif}`),
    );
    expect(await lireFiche(JOUEURS, 'j1')).toBeFalsy();
    expect((await lireFiche(JOUEURS, 'j9'))?.nom_surnom).toBe('Binta');
    expect(await journalFiches()).toEqual([`CREATION ${JOUEURS}:j9`]);
  });

  it('applies an entry read twice (two cycles, two pages) once', async () => {
    await deposerLotRecu({ mutations: [upsert('op-1', 'j1', 'Awa', 1)] });
    const [entree] = (await lireBoiteReception()).entrees;
    const issues = await Promise.all([appliquerEntreeBoite(entree), appliquerEntreeBoite(entree)]);
    expect(issues.map((i) => i.statut).sort()).toEqual(['appliquee', 'deja']);
    expect(await journalFiches()).toEqual([`CREATION ${JOUEURS}:j1`]);
  });

  it('forgets the oldest changes dealt with beyond the number it keeps, never one waiting', async () => {
    const traitees = Array.from({ length: OPERATIONS_TRAITEES_GARDEES + 2 }, (_, i) => ({
      op_uuid: `ancienne-${i}`,
      ordre: i + 1,
      etat: 'traitee' as const,
      recue_le: '2026-12-01T10:00:00.000Z',
      issue: 'appliquee',
      mutation: {},
    }));
    await db.boiteReception.bulkPut(traitees);
    await deposerLotRecu({ mutations: [upsert('neuve', 'j1', 'Awa', 1)] });
    expect(await db.boiteReception.count()).toBe(OPERATIONS_TRAITEES_GARDEES + 1);
    expect(await db.boiteReception.bulkGet(['ancienne-0', 'ancienne-1', 'ancienne-2'])).toEqual([
      undefined,
      undefined,
      traitees[2],
    ]);
    expect((await lireBoiteReception()).entrees.map((e) => e.cle)).toEqual(['neuve']);
  });

  it('stores nothing of a batch whose transaction fails', async () => {
    const refus = (): never => {
      throw new Error('disque plein');
    };
    db.boiteReception.hook('creating', refus);
    try {
      await expect(
        deposerLotRecu({ mutations: [upsert('op-1', 'j1', 'Awa', 1)], comptes_maj: [] }),
      ).rejects.toThrow();
    } finally {
      db.boiteReception.hook('creating').unsubscribe(refus);
    }
    expect(await lireBoiteReception()).toEqual({
      entrees: [],
      comptes_maj: null,
      invitations_maj: null,
    });
  });
});

describe('upgrade of a store whose inbox was one meta array', () => {
  const nom = 'kalvor-montee-boite';
  afterEach(async () => {
    await Dexie.delete(nom);
  });

  it('moves the waiting entries into the table in order, keeping the lists under the key', async () => {
    const ancienne = new Dexie(nom);
    ancienne.version(4).stores(schemaBase(4));
    const compte = { id: 'c-awa', identifiant: 'awa', premier_acces: false };
    await ancienne.table('meta').put({
      cle: CLE_BOITE_RECEPTION,
      valeur: {
        entrees: [
          { cle: 'op-b', mutation: upsert('op-b', 'j2', 'Binta') },
          { cle: 'op-a', mutation: upsert('op-a', 'j1', 'Awa') },
          { cle: 'abime' },
          { cle: 'op-b', mutation: upsert('op-b', 'j2', 'Binta') },
        ],
        comptes_maj: [compte],
        invitations_maj: null,
      },
    });
    ancienne.close();

    const base = new BaseKalvor(nom);
    await base.open();
    expect(base.verno).toBe(VERSION_SCHEMA);
    expect((await lireBoiteReception(base)).entrees).toEqual([
      { cle: 'op-b', mutation: upsert('op-b', 'j2', 'Binta') },
      { cle: 'op-a', mutation: upsert('op-a', 'j1', 'Awa') },
    ]);
    expect(await lireMeta(CLE_BOITE_RECEPTION, null, base)).toEqual({
      comptes_maj: [compte],
      invitations_maj: null,
    });
    // They go on as entries received today: applied once, in order, and an
    // entry offered again after the upgrade is recognised.
    await deposerLotRecu({ mutations: [upsert('op-a', 'j1', 'Awa', 7)] }, base);
    expect(await toutAppliquer(base)).toEqual(['op-b:appliquee', 'op-a:appliquee']);
    expect(await journalFiches(base)).toEqual([`CREATION ${JOUEURS}:j2`, `CREATION ${JOUEURS}:j1`]);
    expect(await appliquerComptesEtInvitationsRecus(base)).toEqual({
      comptes: 1,
      invitations: false,
    });
    expect(await lireMeta(CLE_BOITE_RECEPTION, null, base)).toBeNull();
    base.close();
  });

  it('opens a store without an inbox unchanged', async () => {
    const ancienne = new Dexie(nom);
    ancienne.version(4).stores(schemaBase(4));
    await ancienne.table('meta').put({ cle: 'autre', valeur: 1 });
    ancienne.close();
    const base = new BaseKalvor(nom);
    await base.open();
    expect(await base.boiteReception.count()).toBe(0);
    expect(await lireMeta('autre', null, base)).toBe(1);
    base.close();
  });
});
