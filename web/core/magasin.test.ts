import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { db, type Fiche } from './base';
import {
  appliquerTombstones,
  catalogueModules,
  effacerExemples,
  enregistrerFiche,
  genererExemples,
  lireFiche,
  lireFiches,
  lireJournal,
  lireParametre,
  lireTombstones,
  NOM_BASE,
  ouvrirBase,
  restaurerSauvegarde,
  supprimerFiches,
  VERSION_SCHEMA,
} from '.';
import { memeValeurStockee } from './operations-globales';

const JOUEURS = 'joueurs_quorvane';
const MATCHS = 'matchs_tournois_foot';
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

async function actions(): Promise<string[]> {
  return (await lireJournal()).map((e) => `${e.action} ${e.cible} ${e.details}`);
}

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
});

describe('base', () => {
  it('opens the database under its fixed name with the documented tables', async () => {
    expect(await ouvrirBase()).toEqual({ ok: true });
    expect(db.name).toBe('kalvor_com_kalvor_quorvane');
    expect(NOM_BASE).toBe(db.name);
    expect(db.verno).toBe(VERSION_SCHEMA);
    const schema = Object.fromEntries(
      db.tables.map((t) => [
        t.name,
        [t.schema.primKey.name, ...t.schema.indexes.map((i) => i.name)],
      ]),
    );
    expect(schema.journal).toEqual(['id', 'horodatage', 'action', 'cible']);
    expect(schema.comptes).toEqual(['id', 'identifiant', 'role', 'actif']);
    expect(schema.formation).toEqual(['id', 'apprenant_id', 'module_id', 'etat']);
    expect(schema.caisse_quorvane).toEqual([
      'id',
      'cree_le',
      'est_exemple',
      'est_formation',
      'code_operation',
      'date_operation',
      'contributeur_poste',
      'montant_attendu',
      'indice_formation',
      'cle_tri_defaut',
      'cle_indicateurs',
    ]);
    expect(schema.boite_reception).toEqual(['op_uuid', 'ordre', '[etat+ordre]']);
    expect(schema.disponibilites).toEqual(['id', '[evenement_table+evenement_id]', 'compte_id']);
    expect(Object.keys(schema)).toHaveLength(12);
  });
});

describe('enregistrerFiche', () => {
  it('creates a record with a fresh id, then revises it keeping cree_le and unknown members', async () => {
    const cree = await enregistrerFiche(
      JOUEURS,
      { nom_surnom: 'Moukala « Zizou »', numero_maillot: 8, membre_inconnu: 'gardé' },
      'proprietaire',
    );
    expect(cree.id).toMatch(UUID_V4);
    expect(cree.op_uuid).toMatch(UUID_V4);
    expect(cree.version_enregistrement).toBe(1);
    expect(cree.modifie_le).toBe(cree.cree_le);
    expect(cree.cree_le).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect([cree.est_exemple, cree.est_formation]).toEqual([false, false]);

    const revise = await enregistrerFiche(
      JOUEURS,
      {
        id: cree.id,
        numero_maillot: 7,
        cree_le: '1999-01-01T00:00:00.000Z',
        version_enregistrement: 40,
      },
      'gestion1',
    );
    expect(revise.version_enregistrement).toBe(2);
    expect(revise.cree_le).toBe(cree.cree_le);
    expect(revise.membre_inconnu).toBe('gardé');
    expect(revise.nom_surnom).toBe('Moukala « Zizou »');
    expect(await lireFiche(JOUEURS, cree.id)).toEqual(revise);
    expect(await actions()).toEqual([
      `CREATION ${JOUEURS}:${cree.id} version=1`,
      `MODIFICATION ${JOUEURS}:${cree.id} version=2`,
    ]);
  });

  it('applies a replayed operation only once', async () => {
    const valeurs = { id: 'fiche-a', op_uuid: 'op-1', adversaire_nom: 'AS Mfilou' };
    const premier = await enregistrerFiche(MATCHS, valeurs, 'collab_wifi');
    const rejoue = await enregistrerFiche(
      MATCHS,
      { ...valeurs, adversaire_nom: 'Autre' },
      'collab_wifi',
    );
    expect(rejoue).toEqual(premier);
    expect((await lireFiche(MATCHS, 'fiche-a'))?.version_enregistrement).toBe(1);
    expect(await lireJournal()).toHaveLength(1);
  });

  it('recomputes the remaining amount on every write', async () => {
    const f = await enregistrerFiche(
      'caisse_quorvane',
      { montant_attendu: 30000, montant_verse: 35000, reste_a_payer: 999 },
      'proprietaire',
    );
    expect(f.reste_a_payer).toBe(0);
  });

  it('keeps nothing of a save or deletion whose journal entry fails', async () => {
    await enregistrerFiche(JOUEURS, { id: 'gardee' }, 'proprietaire');
    await supprimerFiches(JOUEURS, ['autre'], 'proprietaire');
    const refus = () => {
      throw new Error('quota dépassé');
    };
    db.journal.hook('creating', refus);
    try {
      await expect(enregistrerFiche(JOUEURS, { id: 'autre' }, 'proprietaire')).rejects.toThrow();
      await expect(
        enregistrerFiche(JOUEURS, { id: 'gardee', x: 1 }, 'proprietaire'),
      ).rejects.toThrow();
      await expect(supprimerFiches(JOUEURS, ['gardee'], 'proprietaire')).rejects.toThrow();
    } finally {
      db.journal.hook('creating').unsubscribe(refus);
    }
    expect((await lireFiches(JOUEURS)).map((f) => [f.id, f.version_enregistrement, f.x])).toEqual([
      ['gardee', 1, undefined],
    ]);
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['autre']);
    expect(await lireJournal()).toHaveLength(2);
  });

  it('refuses an unknown table', async () => {
    await expect(enregistrerFiche('comptes', {}, 'proprietaire')).rejects.toThrow(
      'Table de fiches inconnue : comptes.',
    );
  });

  it('keeps training records out of the journal, the tombstones and the ordinary lists', async () => {
    await supprimerFiches(JOUEURS, ['j1'], 'proprietaire');
    await enregistrerFiche(JOUEURS, { id: 'j1' }, 'proprietaire', true);
    expect(await lireTombstones()).toHaveLength(1);
    expect(await lireJournal()).toHaveLength(1);
    expect(await lireFiches(JOUEURS)).toEqual([]);
    expect((await lireFiches(JOUEURS, { formation: 'seulement' })).map((f) => f.id)).toEqual([
      'j1',
    ]);

    await enregistrerFiche(JOUEURS, { id: 'j1' }, 'proprietaire');
    expect(await lireTombstones()).toEqual([]);
    expect((await lireFiche(JOUEURS, 'j1'))?.est_formation).toBe(false);
  });
});

describe('supprimerFiches et tombstones', () => {
  it('keeps the 2000 most recent tombstones and updates a listed one in place', async () => {
    const ids = Array.from({ length: 2500 }, (_, i) => `s${i}`);
    for (let i = 0; i < ids.length; i += 500) {
      expect(await supprimerFiches(MATCHS, ids.slice(i, i + 500), 'proprietaire')).toBe(500);
    }
    let liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect(liste[0].id).toBe('s500');
    expect(liste[1999].id).toBe('s2499');

    await supprimerFiches(MATCHS, ['s700'], 'gestion1');
    liste = await lireTombstones();
    expect(liste).toHaveLength(2000);
    expect(liste[200]).toMatchObject({ table: MATCHS, id: 's700', deleted_by: 'gestion1' });
    expect(await supprimerFiches(MATCHS, [], 'proprietaire')).toBe(0);
  });

  it('journals one grouped entry for a deletion of three records', async () => {
    for (const id of ['a', 'b', 'c']) await enregistrerFiche(JOUEURS, { id }, 'proprietaire');
    expect(await supprimerFiches(JOUEURS, ['a', 'b', 'c'], 'proprietaire')).toBe(3);
    expect(await lireFiches(JOUEURS)).toEqual([]);
    expect((await actions()).at(-1)).toBe(`SUPPRESSION_GROUPEE ${JOUEURS} nb=3`);
  });

  it.each([['pas une liste'], [{ table: JOUEURS }], [null]])(
    'reads a stored tombstone value %j that is not a list as empty',
    async (valeur) => {
      await db.meta.put({ cle: 'tombstones_sync', valeur });
      expect(await lireTombstones()).toEqual([]);
    },
  );

  it('applies received tombstones to existing records only, and keeps them all', async () => {
    await enregistrerFiche(JOUEURS, { id: 'present' }, 'proprietaire');
    const recus = [
      { table: JOUEURS, id: 'present', deleted_at: '2026-12-01T10:00:00.000Z', deleted_by: 'x' },
      { table: JOUEURS, id: 'absent', deleted_at: '2026-12-01T10:00:00.000Z', deleted_by: 'x' },
      { table: 'comptes', id: 'autre', deleted_at: '2026-12-01T10:00:00.000Z', deleted_by: 'x' },
    ];
    expect(await appliquerTombstones(recus.slice(1), 'proprietaire')).toBe(0);
    expect((await actions()).some((a) => a.startsWith('SYNC_TOMBSTONES'))).toBe(false);
    expect(await appliquerTombstones(recus, 'proprietaire')).toBe(1);
    expect(await lireFiches(JOUEURS)).toEqual([]);
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['absent', 'autre', 'present']);
    expect((await actions()).at(-1)).toBe('SYNC_TOMBSTONES sync_locale nb=1');
  });
});

describe('exemples', () => {
  it('generates, erases and recreates the fifteen examples', async () => {
    expect(await genererExemples('proprietaire')).toBe(15);
    const caisse = await lireFiches('caisse_quorvane');
    expect(caisse.map((f) => f.reste_a_payer)).toEqual([0, 25000, 8000]);
    const m1 = await lireFiche(JOUEURS, 'ex-module1-1');
    expect(m1).toMatchObject({
      op_uuid: 'op-ex-module1-1',
      version_enregistrement: 1,
      est_exemple: true,
    });
    expect(await genererExemples('proprietaire')).toBe(0);

    await enregistrerFiche(MATCHS, { id: 'ex-module2-1', est_exemple: false }, 'proprietaire');
    expect(await effacerExemples('proprietaire')).toBe(14);
    expect((await lireFiches(MATCHS)).map((f) => f.id)).toEqual(['ex-module2-1']);
    expect(await lireTombstones()).toEqual([]);
    expect(await genererExemples('proprietaire')).toBe(14);
    expect((await actions()).filter((a) => !a.startsWith('MODIFICATION'))).toEqual([
      'GENERATION_EXEMPLES tous_modules nb=15',
      'GENERATION_EXEMPLES tous_modules nb=0',
      'EFFACEMENT_EXEMPLES tous_modules nb=14',
      'GENERATION_EXEMPLES tous_modules nb=14',
    ]);
  });

  it('gives the documented KPI figures from the stored examples', async () => {
    await genererExemples('proprietaire');
    const chiffres: Record<string, number> = {};
    for (const m of catalogueModules) {
      const fiches = await lireFiches(m.table);
      for (const k of m.indicateurs) chiffres[k.libelle] = k.formule(fiches);
    }
    expect(chiffres).toMatchObject({
      'Joueurs (Titulaire apte)': 2,
      'Total valeur du lot': 210000,
      'Total encaissé': 147000,
      'Reste à recouvrer': 33000,
      'Caisse Club (Encaissé / Payé)': 1,
      'Total caisse club': 3,
    });
  });
});

describe('restaurerSauvegarde', () => {
  it('replaces the tables present as lists, one record per key, and leaves the others as they were', async () => {
    await genererExemples('proprietaire');
    const fiche = { id: 'r1', op_uuid: 'o', version_enregistrement: 9, cree_le: 'x', inconnu: 1 };
    const resultat = await restaurerSauvegarde(
      {
        joueurs_quorvane: [{ ...fiche, version_enregistrement: 1 }, fiche],
        matchs_tournois_foot: [],
        materiel_quorvane: 'pas une liste',
        caisse_quorvane: [],
        structure: { nomOrganisme: 'AS Quartier Plateau' },
      },
      'proprietaire',
    );
    expect(resultat).toEqual({
      tablesRestaurees: 3,
      lignesRestaurees: 1,
      structure: { nomOrganisme: 'AS Quartier Plateau' },
    });
    expect(await lireFiches(JOUEURS)).toEqual([fiche]);
    expect(await lireFiches(MATCHS)).toEqual([]);
    expect(await lireFiches('seances_entrainement_foot')).toHaveLength(3);
    expect(await lireFiches('materiel_quorvane')).toHaveLength(3);
    expect(await lireParametre('structure', null)).toEqual({ nomOrganisme: 'AS Quartier Plateau' });
    expect((await actions()).at(-1)).toBe('RESTAURATION_SAUVEGARDE base_locale tables=3;lignes=1');
  });

  it.each([
    ['a record without an id', { sans: 'id' }],
    ['an empty id', { id: '' }],
    ['a text in place of a record', 'texte'],
  ])('refuses a backup holding %s whole, changing nothing', async (_cas, intrus) => {
    await genererExemples('proprietaire');
    const avant = await lireFiches(JOUEURS);
    const journal = await actions();
    await expect(
      restaurerSauvegarde(
        {
          joueurs_quorvane: [{ id: 'r1', op_uuid: 'o', version_enregistrement: 1 }, intrus],
          structure: { nomOrganisme: 'AS Remplacée' },
        },
        'proprietaire',
      ),
    ).rejects.toThrow("Une fiche de la table joueurs_quorvane n'a pas d'identifiant.");
    expect(await lireFiches(JOUEURS)).toEqual(avant);
    expect(await lireParametre('structure', null)).not.toEqual({ nomOrganisme: 'AS Remplacée' });
    expect(await actions()).toEqual(journal);
  });
});

describe('memeValeurStockee', () => {
  it.each([
    ['members in another order', { a: 1, b: [1, { c: 'x' }] }, { b: [1, { c: 'x' }], a: 1 }, true],
    ['a list in another order', [1, 2], [2, 1], false],
    ['a member set to undefined and a missing one', { a: 1, b: undefined }, { a: 1 }, false],
    ['a nested number changed', { a: { b: [1, 2] } }, { a: { b: [1, 3] } }, false],
    ['a number and its text', { a: 1 }, { a: '1' }, false],
    ['-0 and 0', { a: -0 }, { a: 0 }, false],
    ['two dates of the same instant', { a: new Date(0) }, { a: new Date(0) }, false],
    ['null and an empty object', null, {}, false],
    ['an empty list and an empty object', [], {}, false],
  ])('%s', (_cas, a, b, attendu) => {
    expect(memeValeurStockee(a, b)).toBe(attendu);
    expect(memeValeurStockee(b, a)).toBe(attendu);
  });
});

describe('restaurerSauvegarde sur des fiches déjà là', () => {
  type Contenu = Record<string, Fiche[]>;

  /** Every module table as the store holds it, index members included. */
  async function tablesStockees(): Promise<unknown[][]> {
    return await Promise.all(
      catalogueModules.map(async (m) =>
        ((await db.tableFiches(m.table).toCollection().raw().toArray()) as Fiche[]).sort((a, b) =>
          a.id < b.id ? -1 : 1,
        ),
      ),
    );
  }

  it.each<[string, (c: Contenu) => void | Promise<void>, number, number]>([
    ['the same records', () => undefined, 0, 0],
    [
      'one record changed',
      (c) => {
        c[JOUEURS][0] = { ...c[JOUEURS][0], nom_surnom: 'Changé' };
      },
      1,
      0,
    ],
    [
      'a training record made ordinary',
      (c) => {
        c[JOUEURS] = c[JOUEURS].map((f) => (f.id === 'f1' ? { ...f, est_formation: false } : f));
      },
      1,
      0,
    ],
    [
      'a record whose stored sort key is out of date',
      async () => {
        const [stockee] = (await db.tableFiches(JOUEURS).toCollection().raw().toArray()) as Fiche[];
        await new Promise((ok, ko) => {
          const t = db.backendDB().transaction(JOUEURS, 'readwrite');
          t.objectStore(JOUEURS).put({ ...stockee, cle_tri_defaut: 'périmée' });
          t.oncomplete = ok;
          t.onerror = () => ko(t.error);
        });
      },
      1,
      0,
    ],
    [
      'one record gone and one new',
      (c) => {
        c[MATCHS] = [...c[MATCHS].slice(1), { ...c[MATCHS][0], id: 'nouveau' }];
      },
      1,
      1,
    ],
    [
      'another club',
      (c) => {
        for (const m of catalogueModules)
          c[m.table] = c[m.table].map((f) => ({ ...f, id: `a-${f.id}` }));
      },
      16,
      0,
    ],
    [
      // Most records go: the table is emptied whole rather than record by record.
      'another club sharing one record',
      (c) => {
        for (const m of catalogueModules) {
          c[m.table] = c[m.table].map((f) => (f.id === 'f1' ? f : { ...f, id: `a-${f.id}` }));
        }
      },
      16,
      0,
    ],
  ])(
    'over %s, leaves the store as a restore onto emptied tables does, with the writes counted',
    async (_cas, modifier, ecrites, supprimees) => {
      await genererExemples('proprietaire');
      await enregistrerFiche(JOUEURS, { id: 'f1', nom_surnom: 'Stagiaire' }, 'proprietaire', true);
      const contenu: Contenu = {};
      for (const m of catalogueModules) contenu[m.table] = await db.tableFiches(m.table).toArray();
      await modifier(contenu);
      const table = Object.getPrototypeOf(db.tableFiches(JOUEURS)) as {
        bulkPut: (f: unknown[]) => Promise<unknown>;
        bulkDelete: (c: unknown[]) => Promise<void>;
      };
      const puts = vi.spyOn(table, 'bulkPut');
      const suppressions = vi.spyOn(table, 'bulkDelete');
      const r = await restaurerSauvegarde(contenu, 'proprietaire');
      expect(r.lignesRestaurees).toBe(16);
      expect(puts.mock.calls.reduce((n, [f]) => n + f.length, 0)).toBe(ecrites);
      expect(suppressions.mock.calls.reduce((n, [c]) => n + c.length, 0)).toBe(supprimees);
      vi.restoreAllMocks();
      const apres = await tablesStockees();
      for (const m of catalogueModules) await db.tableFiches(m.table).clear();
      await restaurerSauvegarde(contenu, 'proprietaire');
      expect(apres).toStrictEqual(await tablesStockees());
    },
  );
});
