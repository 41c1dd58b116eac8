import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { afterEach, describe, expect, it } from 'vitest';
import {
  BaseKalvor,
  catalogueModules,
  dateTri,
  lirePremieresFiches,
  schemaBase,
  VERSION_SCHEMA,
} from './index';

const bases: Dexie[] = [];
afterEach(async () => {
  for (const base of bases.splice(0)) {
    base.close();
    await Dexie.delete(base.name);
  }
});

describe('store upgrade to the sort index', () => {
  it('keys the records of an existing store, keeping every value', async () => {
    const nom = 'kalvor-montee-v2';
    const ancienne = new Dexie(nom);
    ancienne.version(2).stores(schemaBase(2));
    const matchs = catalogueModules[1];
    const dates = ['02/03/2026', '15/11/2025', '31/12/2026', '', '01/01/2027', '09/09/2026'];
    const avant = dates.map((date_match, i) => ({
      id: `m${i}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: '2026-01-01T00:00:00.000Z',
      modifie_le: '2026-01-01T00:00:00.000Z',
      est_exemple: false,
      est_formation: false,
      date_match,
    }));
    await ancienne.table(matchs.table).bulkPut(avant);
    ancienne.close();

    const base = new BaseKalvor(nom);
    bases.push(base);
    await base.open();
    expect(base.verno).toBe(VERSION_SCHEMA);
    const lues = await base.table(matchs.table).toArray();
    expect(lues.sort((a, b) => a.id.localeCompare(b.id))).toEqual(avant);
    // Newest match first, by year, month and day rather than by text.
    const premieres = await lirePremieresFiches(matchs.table, 3, base);
    expect(premieres.map((f) => f.date_match)).toEqual(['01/01/2027', '31/12/2026', '09/09/2026']);
    expect(dateTri('01/01/2027') > dateTri('31/12/2026')).toBe(true);
  });
});
