import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { afterEach, describe, expect, it } from 'vitest';
import {
  BaseKalvor,
  calculerIndicateurs,
  catalogueModules,
  enregistrerFiche,
  lireFiches,
  lireIndicateursStockes,
  schemaBase,
  VERSION_SCHEMA,
  supprimerFiches,
  type DefinitionModule,
  type ValeursFiche,
} from './index';

const bases: Dexie[] = [];
afterEach(async () => {
  for (const base of bases.splice(0)) {
    base.close();
    await Dexie.delete(base.name);
  }
});

function nouvelleBase(nom: string): BaseKalvor {
  const base = new BaseKalvor(nom);
  bases.push(base);
  return base;
}

/** What the list computes once the whole table is read. */
async function attendus(module: DefinitionModule, formation: boolean, base: BaseKalvor) {
  const fiches = await lireFiches(
    module.table,
    { formation: formation ? 'seulement' : 'exclure' },
    base,
  );
  return { indicateurs: calculerIndicateurs(module, fiches), nombre: fiches.length };
}

async function verifierTousModes(base: BaseKalvor) {
  for (const module of catalogueModules) {
    for (const formation of [false, true]) {
      const lus = await lireIndicateursStockes(module.table, formation, base);
      expect(lus, `${module.id} formation=${formation}`).toEqual(
        await attendus(module, formation, base),
      );
    }
  }
}

/** Values a record can hold for the members KPIs read, the odd ones included. */
function valeursVariees(module: DefinitionModule, i: number): ValeursFiche {
  const statuts = [
    ...(module.champs.find((c) => c.type === 'statut')?.options ?? []),
    'Annulée',
    null,
    7,
    '',
  ];
  const montants = [1500, '2500', ' 300 ', 'abc', null, -40, 12.5, undefined, true];
  const valeurs: ValeursFiche = { statut: statuts[i % statuts.length] };
  for (const champ of module.champs) {
    if (champ.type === 'montant' || champ.type === 'calcule') {
      valeurs[champ.cle] = montants[(i * 7 + champ.cle.length) % montants.length];
    }
  }
  return valeurs;
}

describe('KPIs from the KPI key index', () => {
  it('equal the KPIs over the whole records for every module, mode and mix of records', async () => {
    const base = nouvelleBase('kalvor-indicateurs');
    await base.open();
    // Empty tables first.
    await verifierTousModes(base);

    // Examples only: the KPIs count them.
    for (const module of catalogueModules) {
      for (let i = 0; i < 3; i += 1) {
        await enregistrerFiche(
          module.table,
          { ...valeursVariees(module, i), est_exemple: true },
          'essai',
          false,
          base,
        );
      }
    }
    await verifierTousModes(base);

    // Real, example and training records together (training examples too),
    // then a deletion and a status change.
    const ids: Record<string, string[]> = {};
    for (const module of catalogueModules) {
      ids[module.table] = [];
      for (let i = 0; i < 40; i += 1) {
        const fiche = await enregistrerFiche(
          module.table,
          { ...valeursVariees(module, i), est_exemple: i % 11 === 0 },
          'essai',
          i % 5 === 0,
          base,
        );
        ids[module.table].push(fiche.id);
      }
    }
    await verifierTousModes(base);

    for (const module of catalogueModules) {
      const [premier, second, troisieme] = ids[module.table];
      await supprimerFiches(module.table, [premier, second], 'essai', base);
      const fiche = (await lireFiches(module.table, { formation: 'inclure' }, base)).find(
        (f) => f.id === troisieme,
      );
      await enregistrerFiche(
        module.table,
        { ...fiche, statut: 'Annulée', est_formation: false },
        'essai',
        false,
        base,
      );
    }
    await verifierTousModes(base);
  });

  it('keeps the KPI key out of every read', async () => {
    const base = nouvelleBase('kalvor-indicateurs-lecture');
    const module = catalogueModules[0];
    const fiche = await enregistrerFiche(
      module.table,
      { statut: 'Capitaine' },
      'essai',
      false,
      base,
    );
    expect('cle_indicateurs' in fiche).toBe(false);
    const lues = await lireFiches(module.table, {}, base);
    expect(lues.some((f) => 'cle_indicateurs' in f)).toBe(false);
    const stockee = await base.table(module.table).get(fiche.id);
    expect(stockee).not.toHaveProperty('cle_indicateurs');
    // Only the raw store, below the reading hook, holds it.
    const brute = await new Promise<unknown>((ok, ko) => {
      const tx = base.backendDB().transaction(module.table);
      const requete = tx.objectStore(module.table).get(fiche.id);
      requete.onsuccess = () => ok(requete.result);
      requete.onerror = () => ko(requete.error);
    });
    expect(brute).toHaveProperty('cle_indicateurs', [0, 0, 'Capitaine']);
  });

  it('keys the records of a version 3 store on upgrade, keeping every value', async () => {
    const nom = 'kalvor-montee-v3';
    const ancienne = new Dexie(nom);
    ancienne.version(3).stores(schemaBase(3));
    const caisse = catalogueModules[4];
    const avant = Array.from({ length: 6 }, (_, i) => ({
      id: `c${i}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: '2026-01-01T00:00:00.000Z',
      modifie_le: '2026-01-01T00:00:00.000Z',
      est_exemple: i === 0,
      est_formation: i === 5,
      ...valeursVariees(caisse, i),
    }));
    await ancienne.table(caisse.table).bulkPut(avant);
    ancienne.close();

    const base = nouvelleBase(nom);
    await base.open();
    expect(base.verno).toBe(VERSION_SCHEMA);
    const lues = await base.table(caisse.table).toArray();
    expect(lues.sort((a, b) => a.id.localeCompare(b.id))).toEqual(avant);
    await verifierTousModes(base);
    expect((await lireIndicateursStockes(caisse.table, false, base))?.nombre).toBe(5);
  });
});
