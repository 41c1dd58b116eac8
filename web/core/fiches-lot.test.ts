import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { db } from './base';
import { verifierChaine } from './journal-chaine';
import {
  enregistrerFiche,
  enregistrerFiches,
  lireFiches,
  lireJournal,
  lireTombstones,
  supprimerFiches,
  type Fiche,
} from '.';

const JOUEURS = 'joueurs_quorvane';
const CAISSE = 'caisse_quorvane';

const CONNUS = new Set(['a', 'b', 'c']);
const nom = (id: unknown) => (CONNUS.has(String(id)) ? String(id) : 'NOUVEAU');

/** Everything a save leaves behind, without the instants and random ids that differ per run. */
async function etat(table: string) {
  const fiches = (await lireFiches(table, { formation: 'inclure' }))
    .map((f) => {
      const { cree_le, modifie_le, ...reste } = f;
      return { ...reste, id: nom(f.id), cree_egal_modifie: cree_le === modifie_le };
    })
    .sort((a, b) => String(a.id).localeCompare(String(b.id)));
  const journal = (await lireJournal()).map((e) => [
    e.utilisateur,
    e.action,
    `${e.cible.split(':')[0]}:${nom(e.cible.split(':')[1])}`,
    e.details,
  ]);
  const tombstones = (await lireTombstones()).map((t) => `${t.table}|${t.id}`);
  return { fiches, journal, tombstones, verification: verifierChaine(await lireJournal()) };
}

async function preparer() {
  await enregistrerFiche(JOUEURS, { id: 'a', op_uuid: 'op-a1', nom_surnom: 'Avant' }, 'coach');
  await supprimerFiches(JOUEURS, ['b', 'c'], 'coach');
}

const LOT = [
  { id: 'a', nom_surnom: 'Revu', op_uuid: 'op-a2' },
  { id: 'a', op_uuid: 'op-a2', nom_surnom: 'rejoué, ignoré' },
  { id: 'b', op_uuid: 'op-b', nom_surnom: 'Revenu' },
  { nom_surnom: 'Nouveau', op_uuid: 'op-n', est_exemple: false },
  { id: 'a', op_uuid: 'op-a3', nom_surnom: 'Encore', version_enregistrement: 40 },
];

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
});

describe('enregistrerFiches', () => {
  it('leaves the same records, tombstones and journal chain as one save per record', async () => {
    await preparer();
    const un: Fiche[] = [];
    for (const v of LOT) un.push(await enregistrerFiche(JOUEURS, { ...v }, 'coach'));
    const attendu = await etat(JOUEURS);

    await Promise.all(db.tables.map((t) => t.clear()));
    await preparer();
    const lot = await enregistrerFiches(
      JOUEURS,
      LOT.map((v) => ({ ...v })),
      'coach',
    );
    const obtenu = await etat(JOUEURS);

    expect(obtenu).toEqual(attendu);
    expect(obtenu.verification).toEqual({ intact: true, total: 6 });
    expect(lot.map((f) => [nom(f.id), f.version_enregistrement])).toEqual(
      un.map((f) => [nom(f.id), f.version_enregistrement]),
    );
    expect(lot[3].id).toMatch(/^[0-9a-f-]{36}$/);
    // Later rows are newer, as they would be when saved one after the other.
    const instants = [lot[0], lot[2], lot[3], lot[4]].map((f) => String(f.modifie_le));
    expect([...instants].sort()).toEqual(instants);
    expect(new Set(instants).size).toBe(4);
    expect(obtenu.tombstones).toEqual([`${JOUEURS}|c`]);
    expect(obtenu.journal.slice(2)).toEqual([
      ['coach', 'MODIFICATION', `${JOUEURS}:a`, 'version=2'],
      ['coach', 'CREATION', `${JOUEURS}:b`, 'version=1'],
      ['coach', 'CREATION', `${JOUEURS}:NOUVEAU`, 'version=1'],
      ['coach', 'MODIFICATION', `${JOUEURS}:a`, 'version=3'],
    ]);
  });

  it('replays a whole batch as a no-op and computes fields on every record', async () => {
    const valeurs = [
      { id: 'x', op_uuid: 'op-x', montant_attendu: 100, montant_verse: 30 },
      { id: 'y', op_uuid: 'op-y', montant_attendu: 50, montant_verse: 50 },
    ];
    const premiers = await enregistrerFiches(CAISSE, valeurs, 'coach');
    expect(premiers.map((f) => f.reste_a_payer)).toEqual([70, 0]);
    const rejoues = await enregistrerFiches(CAISSE, valeurs, 'coach');
    expect(rejoues).toEqual(premiers);
    expect(await lireJournal()).toHaveLength(2);
  });

  it('journals the batch summary after the records, chained with them', async () => {
    await enregistrerFiches(JOUEURS, [{ id: 'a' }, { id: 'b' }], 'coach', {
      journalLot: [['IMPORT_CSV', JOUEURS, 'nouvelles=2']],
    });
    const journal = await lireJournal();
    expect(journal.map((e) => [e.action, e.cible.split(':')[0], e.details])).toEqual([
      ['CREATION', JOUEURS, 'version=1'],
      ['CREATION', JOUEURS, 'version=1'],
      ['IMPORT_CSV', JOUEURS, 'nouvelles=2'],
    ]);
    expect(verifierChaine(journal).intact).toBe(true);
  });

  it('keeps training records out of the journal and the tombstones', async () => {
    await supprimerFiches(JOUEURS, ['t'], 'coach');
    await enregistrerFiches(JOUEURS, [{ id: 't' }, {}], 'coach', {
      modeFormation: true,
      journalLot: [['IMPORT_CSV', JOUEURS, 'nouvelles=2']],
    });
    expect((await lireFiches(JOUEURS, { formation: 'seulement' })).length).toBe(2);
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['t']);
    expect(await lireJournal()).toHaveLength(1);
  });

  it.each([
    ['a journal append fails', 'journal'],
    ['a record cannot be stored', 'fiche'],
  ])('writes nothing when %s', async (_cas, panne) => {
    await preparer();
    const avant = await etat(JOUEURS);
    const refus = () => {
      throw new Error('quota dépassé');
    };
    const valeurs: Record<string, unknown>[] = [{ id: 'b' }, { nom_surnom: 'Deux' }];
    if (panne === 'fiche') valeurs.push({ nom_surnom: () => 'pas stockable' });
    if (panne === 'journal') db.journal.hook('creating', refus);
    try {
      await expect(enregistrerFiches(JOUEURS, valeurs, 'coach')).rejects.toThrow();
    } finally {
      if (panne === 'journal') db.journal.hook('creating').unsubscribe(refus);
    }
    expect(await etat(JOUEURS)).toEqual(avant);
  });

  it('refuses bad input before opening a transaction', async () => {
    await expect(enregistrerFiches('inconnue', [{}], 'coach')).rejects.toThrow(/inconnue/);
    await expect(enregistrerFiches(JOUEURS, [{}, [] as never], 'coach')).rejects.toThrow(
      'Les valeurs de la fiche sont invalides.',
    );
    expect(await enregistrerFiches(JOUEURS, [], 'coach')).toEqual([]);
    expect(await lireJournal()).toHaveLength(0);
  });
});
