import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { catalogueModules, lirePremieresFiches } from '../../core';
import { baseEssai, viderBaseEssai } from '../../core/base-essai.fixture';
import { indexerLignes, ordreChargement } from './lignes';

const N = 20;

// Values chosen to collide: equal keys, empty and unreadable values, accents
// and case that French order puts together, dates in and out of the format.
const VALEURS: Record<string, readonly unknown[]> = {
  numero_maillot: [7, 7, '', 3, 'abc', 12, 7, 0, 99, -1, '7'],
  date_match: ['02/03/2026', '15/11/2025', '02/03/2026', '', 'bientôt', '31/12/2026', '01/01/2027'],
  date_seance: ['10/10/2026', '09/10/2026', '10/10/2026', '', '10/10/2026'],
  designation_lot: ['Ballons', 'ballons', 'Éponges', 'eponges', 'Chasubles', 'Zèbre', '', 'Ballon'],
  date_operation: ['05/05/2026', '05/05/2026', '', '04/05/2026', '06/05/2026', 'hier'],
};

function fiches(module: (typeof catalogueModules)[number], nombre: number) {
  const colonne = module.triDefaut.colonne;
  const valeurs = VALEURS[colonne];
  return Array.from({ length: nombre }, (_, i) => ({
    id: `${module.id}-${String(i).padStart(3, '0')}`,
    op_uuid: `op-${i}`,
    version_enregistrement: 1,
    cree_le: '2026-01-01T00:00:00.000Z',
    // Several records share a write time, so ties are settled by read order too.
    modifie_le: new Date(Date.UTC(2026, 0, 1) + (i % 13) * 60000).toISOString(),
    est_exemple: false,
    est_formation: i % 9 === 0,
    [colonne]: valeurs[(i * 7) % valeurs.length],
  }));
}

beforeEach(viderBaseEssai);

describe('first screen of a list read through the sort index', () => {
  it.each(catalogueModules.map((m) => [m.id, m] as const))(
    '%s: the first rows are those of the whole sorted list',
    async (_id, module) => {
      const toutes = fiches(module, 150);
      await baseEssai.table(module.table).bulkPut(toutes);
      const { colonne, sens } = module.triDefaut;
      const ids = (liste: readonly Record<string, unknown>[]) =>
        indexerLignes(module, ordreChargement(liste), colonne, sens)
          .slice(0, N)
          .map((l) => l.fiche.id);

      const premieres = await lirePremieresFiches(module.table, N);
      expect(premieres.every((f) => f.est_formation !== true)).toBe(true);
      expect(premieres.some((f) => 'cle_tri_defaut' in f)).toBe(false);
      expect(ids(premieres)).toEqual(ids(toutes.filter((f) => !f.est_formation)));
    },
  );

  it('a small table comes back whole', async () => {
    const [joueurs] = catalogueModules;
    await baseEssai.table(joueurs.table).bulkPut(fiches(joueurs, 10));
    expect(await lirePremieresFiches(joueurs.table, N)).toHaveLength(8);
  });
});
