import 'fake-indexeddb/auto';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { enregistrerFiche, type DefinitionModule } from '../../core';
import { viderBaseEssai } from '../../core/base-essai.fixture';
import { sourceLocale } from '../module/source';
import { CacheFichesSaison } from './cache-saison';

let cache: CacheFichesSaison;
beforeEach(async () => {
  await viderBaseEssai();
  cache = new CacheFichesSaison();
});
afterEach(() => cache.vider());

const attendre = () => new Promise((r) => setTimeout(r, 50));

it('reads every table once, then only the tables a committed write touched', async () => {
  const lire = vi.fn((m: DefinitionModule, f: boolean) => sourceLocale.lire(m, f));
  const source = { ...sourceLocale, lire };
  expect(cache.lireSynchrone()).toBeNull();
  await cache.lire(source);
  expect(lire).toHaveBeenCalledTimes(5);
  const gardees = cache.lireSynchrone();
  expect(gardees).not.toBeNull();

  lire.mockClear();
  expect(await cache.lire(source)).toEqual(gardees);
  expect(lire).not.toHaveBeenCalled();

  await enregistrerFiche('matchs_tournois_foot', { adversaire_nom: 'AS Mfoa' }, 'proprietaire');
  await attendre();
  expect(cache.lireSynchrone()).toBeNull();
  const apres = await cache.lire(source);
  expect(lire.mock.calls.map(([m]) => m.table)).toEqual(['matchs_tournois_foot']);
  expect(apres.matchs_tournois_foot?.map((f) => f.adversaire_nom)).toEqual(['AS Mfoa']);
  expect(apres.joueurs_quorvane).toBe(gardees?.joueurs_quorvane);
});

it('does not keep a read that a write overlapped', async () => {
  let relacher: () => void = () => undefined;
  const lire = vi.fn(async (m: DefinitionModule, f: boolean) => {
    const liste = await sourceLocale.lire(m, f);
    if (m.table === 'joueurs_quorvane') await new Promise<void>((r) => (relacher = r));
    return liste;
  });
  const lecture = cache.lire({ ...sourceLocale, lire });
  await attendre();
  await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Ibara' }, 'proprietaire');
  await attendre();
  relacher();
  await lecture;
  expect(cache.lireSynchrone()).toBeNull();
});

it('joins a read already in flight instead of reading the tables again', async () => {
  const lire = vi.fn((m: DefinitionModule, f: boolean) => sourceLocale.lire(m, f));
  const source = { ...sourceLocale, lire };
  await enregistrerFiche('materiel_quorvane', { designation_lot: 'Chasubles' }, 'proprietaire');
  const [avance, ecran] = await Promise.all([cache.lire(source), cache.lire(source)]);
  expect(lire).toHaveBeenCalledTimes(5);
  expect(ecran).toEqual(avance);
  expect(ecran.materiel_quorvane?.map((f) => f.designation_lot)).toEqual(['Chasubles']);
});
