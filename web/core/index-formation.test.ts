import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { afterEach, describe, expect, it } from 'vitest';
import {
  BaseKalvor,
  compterFiches,
  compterFichesFormation,
  enregistrerFiche,
  enregistrerFiches,
  lireFiches,
  restaurerSauvegarde,
  schemaBase,
  VERSION_SCHEMA,
} from './index';

const JOUEURS = 'joueurs_quorvane';
const CAISSE = 'caisse_quorvane';
const MODULE_JOUEURS = 'module1';
const bases: Dexie[] = [];

function nouvelleBase(nom: string): BaseKalvor {
  const base = new BaseKalvor(nom);
  bases.push(base);
  return base;
}

afterEach(async () => {
  for (const base of bases.splice(0)) {
    base.close();
    await Dexie.delete(base.name);
  }
});

function fiche(id: string, formation: boolean, extra: Record<string, unknown> = {}) {
  return {
    id,
    op_uuid: `op-${id}`,
    version_enregistrement: 3,
    cree_le: '2026-12-01T10:00:00.000Z',
    modifie_le: '2026-12-02T10:00:00.000Z',
    est_exemple: false,
    est_formation: formation,
    code_joueur: `JOU-${id}`,
    nom_surnom: `Joueur ${id}`,
    ...extra,
  };
}

describe('training index', () => {
  it('upgrades a version 1 store without changing any value and counts its training records', async () => {
    const nom = 'kalvor-montee-v1';
    const ancienne = new Dexie(nom);
    ancienne.version(1).stores(schemaBase(1));
    const fiches = [
      fiche('a', true),
      fiche('b', false),
      fiche('c', true, { observations: '<b>gras</b>' }),
      fiche('d', false, { est_exemple: true }),
    ];
    const progression = {
      id: 'Awa::module1',
      apprenant_id: 'Awa',
      module_id: 'module1',
      etat: 'reussi',
      note: 16,
    };
    await ancienne.table(JOUEURS).bulkPut(fiches);
    await ancienne.table(CAISSE).put(fiche('z', true));
    await ancienne.table('formation').put(progression);
    await ancienne.table('parametres').put({ cle: 'structure', valeur: { nomOrganisme: 'FC' } });
    ancienne.close();

    const base = nouvelleBase(nom);
    await base.open();
    expect(base.verno).toBe(VERSION_SCHEMA);
    const lues = await lireFiches(JOUEURS, { formation: 'inclure' }, base);
    expect(lues.sort((x, y) => x.id.localeCompare(y.id))).toEqual(fiches);
    expect(await base.formation.toArray()).toEqual([progression]);
    expect(await base.parametres.get('structure')).toEqual({
      cle: 'structure',
      valeur: { nomOrganisme: 'FC' },
    });
    const comptes = await compterFichesFormation(base);
    expect(comptes[JOUEURS]).toBe(2);
    expect(comptes[CAISSE]).toBe(1);
    expect(comptes.materiel_quorvane).toBe(0);
  });

  it('follows every write path: save, batch, a record leaving training, restore', async () => {
    const base = nouvelleBase('kalvor-index-ecritures');
    await base.open();
    await enregistrerFiche(JOUEURS, { id: 'e1', nom_surnom: 'Essai' }, 'moi', true, base);
    await enregistrerFiche(JOUEURS, { id: 'r1', nom_surnom: 'Réel' }, 'moi', false, base);
    await enregistrerFiches(JOUEURS, [{ nom_surnom: 'Lot 1' }, { nom_surnom: 'Lot 2' }], 'moi', {
      modeFormation: true,
      base,
    });
    expect((await compterFichesFormation(base))[JOUEURS]).toBe(3);
    // Saved again outside training mode, a record leaves the index.
    await enregistrerFiche(JOUEURS, { id: 'e1', nom_surnom: 'Essai' }, 'moi', false, base);
    expect((await compterFichesFormation(base))[JOUEURS]).toBe(2);
    // Home counts are the other records: the two real ones.
    expect((await compterFiches(base))[MODULE_JOUEURS]).toBe(2);
    // A backup carrying a forged index member on a real record does not count it.
    await restaurerSauvegarde(
      { [JOUEURS]: [fiche('x', true), { ...fiche('y', false), indice_formation: 1 }] },
      'moi',
      base,
    );
    expect((await compterFichesFormation(base))[JOUEURS]).toBe(1);
    expect((await compterFiches(base))[MODULE_JOUEURS]).toBe(1);
    for (const f of await lireFiches(JOUEURS, { formation: 'inclure' }, base)) {
      expect(f).not.toHaveProperty('indice_formation');
    }
  });
});
