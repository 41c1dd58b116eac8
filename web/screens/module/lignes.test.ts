import { describe, expect, it } from 'vitest';
import { calculerIndicateurs, catalogueModules, texteTri } from '../../core';
import {
  filtrerLignes,
  FiltreIncremental,
  indexerLignes,
  lignesAffichees,
  ordreChargement,
  triApresClic,
} from './lignes';

const [joueurs, matchs] = catalogueModules;
const tous = { recherche: '', filtre: 'TOUS' };

describe('lignes affichées', () => {
  const fiches = [
    { id: 'id-aaaa-1', nom_surnom: 'Gaël « Le Mur »', numero_maillot: 10, statut: 'Capitaine' },
    { id: 'id-bbbb-2', nom_surnom: 'GAEL Junior', numero_maillot: 2, statut: 'Titulaire apte' },
    { id: 'id-cccc-3', nom_surnom: 'Émile', numero_maillot: '', statut: 'Titulaire apte' },
    { id: 'id-dddd-4', nom_surnom: 'zoé', numero_maillot: 10, statut: 'Titulaire apte' },
  ];
  const ids = (criteres: Partial<Parameters<typeof lignesAffichees>[2]>) =>
    lignesAffichees(joueurs, fiches, {
      ...tous,
      colonne: 'numero_maillot',
      sens: 'asc',
      ...criteres,
    }).map((f) => f.id);

  it('cherche sans accents ni casse, sur tous les membres', () => {
    expect(ids({ recherche: 'gael' })).toEqual(['id-bbbb-2', 'id-aaaa-1']);
    expect(ids({ recherche: '  EMILE ' })).toEqual(['id-cccc-3']);
    expect(ids({ recherche: 'cccc' })).toEqual(['id-cccc-3']);
  });

  it('filtre sur le statut exact', () => {
    expect(ids({ filtre: 'Capitaine' })).toEqual(['id-aaaa-1']);
  });

  it('trie les nombres (vide = 0) de façon stable dans les deux sens', () => {
    expect(ids({})).toEqual(['id-cccc-3', 'id-bbbb-2', 'id-aaaa-1', 'id-dddd-4']);
    expect(ids({ sens: 'desc' })).toEqual(['id-aaaa-1', 'id-dddd-4', 'id-bbbb-2', 'id-cccc-3']);
  });

  it('trie le texte en ordre français', () => {
    expect(ids({ colonne: 'nom_surnom' })).toEqual([
      'id-cccc-3',
      'id-aaaa-1',
      'id-bbbb-2',
      'id-dddd-4',
    ]);
  });

  it('trie les dates dans le temps, pas comme du texte', () => {
    const rencontres = [
      { id: 'a', date_match: '06/12/2026' },
      { id: 'b', date_match: '29/11/2026' },
      { id: 'c', date_match: '01/01/2025' },
    ];
    const tri = (sens: 'asc' | 'desc') =>
      lignesAffichees(matchs, rencontres, { ...tous, colonne: 'date_match', sens }).map(
        (f) => f.id,
      );
    expect(tri('asc')).toEqual(['c', 'b', 'a']);
    expect(tri('desc')).toEqual(['a', 'b', 'c']);
  });

  it('charge les plus récentes d’abord et les fiches sans date en dernier', () => {
    const charge = ordreChargement([
      { id: 'x' },
      { id: 'y', modifie_le: '2026-01-01T00:00:00.000Z' },
      { id: 'z', modifie_le: '2026-06-01T00:00:00.000Z' },
    ]);
    expect(charge.map((f) => f.id)).toEqual(['z', 'y', 'x']);
  });

  it('inverse le sens au second clic', () => {
    expect(triApresClic({ colonne: 'a', sens: 'asc' }, 'a')).toEqual({
      colonne: 'a',
      sens: 'desc',
    });
    expect(triApresClic({ colonne: 'a', sens: 'desc' }, 'b')).toEqual({
      colonne: 'b',
      sens: 'asc',
    });
  });
});

describe('indicateurs', () => {
  const exemples = joueurs.exemples.map((e, i) => ({ ...e, id: `ex-${i}`, est_exemple: true }));
  it('ne compte que les vraies fiches quand il y en a', () => {
    const reel = { id: 'r', statut: 'Titulaire apte', est_exemple: false };
    expect(calculerIndicateurs(joueurs, [...exemples, reel]).map((k) => k.valeur)).toEqual([1, 1]);
    expect(calculerIndicateurs(joueurs, exemples).map((k) => k.valeur)).toEqual([2, 3]);
  });
});

describe('FiltreIncremental', () => {
  it('donne les mêmes lignes que le filtre complet en tapant puis en effaçant', () => {
    const fiches = Array.from({ length: 30 }, (_, i) => ({
      id: `f${i}`,
      nom_surnom: i % 3 === 0 ? `Gaël ${i}` : `Joueur ${i}`,
      statut: i % 2 ? 'Capitaine' : 'Titulaire apte',
    }));
    const index = indexerLignes(joueurs, fiches, 'nom_surnom', 'asc');
    const incremental = new FiltreIncremental();
    for (const [filtre, texte] of [
      ['TOUS', 'g'],
      ['TOUS', 'ga'],
      ['TOUS', 'gael 1'],
      ['TOUS', 'ga'],
      ['Capitaine', 'ga'],
      ['Capitaine', 'gael 2'],
      ['TOUS', ''],
    ]) {
      expect(incremental.filtrer(index, filtre, texte)).toEqual(
        filtrerLignes(index, filtre, texte),
      );
    }
  });
});

describe('indexerLignes', () => {
  it('orders text exactly as the French collation alone, both ways, ties in incoming order', () => {
    const noms = ['é', 'e', 'E', '_a', '-a', 'a b', 'ab', 'œuf', 'oe', '10', '9', 'Zoé', '', 'ab'];
    const fiches = noms.map((nom_surnom, i) => ({ id: `f${i}`, nom_surnom }));
    const collateur = new Intl.Collator('fr');
    const cle = (f: (typeof fiches)[number]) => texteTri(f.nom_surnom);
    for (const sens of ['asc', 'desc'] as const) {
      const signe = sens === 'asc' ? 1 : -1;
      const attendu = fiches
        .map((f, rang) => ({ f, rang }))
        .sort((a, b) => signe * collateur.compare(cle(a.f), cle(b.f)) || a.rang - b.rang)
        .map(({ f }) => f.id);
      expect(indexerLignes(joueurs, fiches, 'nom_surnom', sens).map((l) => l.fiche.id)).toEqual(
        attendu,
      );
    }
  });
});
