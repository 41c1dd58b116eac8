import { describe, expect, it } from 'vitest';
import { montantEnLettres } from '.';

describe('montantEnLettres', () => {
  it.each<[unknown, string, string]>([
    [0, 'FCFA', 'Zéro franc CFA'],
    [1, 'FCFA', 'Un franc CFA'],
    [2, 'FCFA', 'Deux francs CFA'],
    [21, 'FCFA', 'Vingt et un francs CFA'],
    [32, 'FCFA', 'Trente-deux francs CFA'],
    [61, 'FCFA', 'Soixante et un francs CFA'],
    [71, 'FCFA', 'Soixante et onze francs CFA'],
    [77, 'FCFA', 'Soixante-dix-sept francs CFA'],
    [80, 'FCFA', 'Quatre-vingts francs CFA'],
    [81, 'FCFA', 'Quatre-vingt-un francs CFA'],
    [91, 'FCFA', 'Quatre-vingt-onze francs CFA'],
    [99, 'FCFA', 'Quatre-vingt-dix-neuf francs CFA'],
    [100, 'FCFA', 'Cent francs CFA'],
    [101, 'FCFA', 'Cent un francs CFA'],
    [180, 'FCFA', 'Cent quatre-vingts francs CFA'],
    [200, 'FCFA', 'Deux cents francs CFA'],
    [201, 'FCFA', 'Deux cent un francs CFA'],
    [1000, 'FCFA', 'Mille francs CFA'],
    [21000, 'FCFA', 'Vingt et un mille francs CFA'],
    [75000, 'FCFA', 'Soixante-quinze mille francs CFA'],
    [80000, 'FCFA', 'Quatre-vingt mille francs CFA'],
    [200000, 'FCFA', 'Deux cent mille francs CFA'],
    [1000000, 'FCFA', 'Un million francs CFA'],
    [2500000, 'FCFA', 'Deux millions cinq cent mille francs CFA'],
    [80000000, 'FCFA', 'Quatre-vingts millions francs CFA'],
    [200000000, 'FCFA', 'Deux cents millions francs CFA'],
    [1000000000, 'FCFA', 'Un milliard francs CFA'],
    [2000001001, 'FCFA', 'Deux milliards mille un francs CFA'],
    [
      999999999999,
      'FCFA',
      'Neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf francs CFA',
    ],
    [2e12, 'FCFA', 'Deux mille milliards francs CFA'],
    [-1500, 'FCFA', 'Moins mille cinq cents francs CFA'],
    [-1, 'FCFA', 'Moins un franc CFA'],
    [1.6, 'FCFA', 'Deux francs CFA'],
    [2.5, 'FCFA', 'Trois francs CFA'],
    [-2.5, 'FCFA', 'Moins deux francs CFA'],
    [-0.4, 'FCFA', 'Zéro franc CFA'],
    ['1500', 'FCFA', 'Mille cinq cents francs CFA'],
    ['abc', 'FCFA', 'Zéro franc CFA'],
    [null, 'FCFA', 'Zéro franc CFA'],
    [Number.NaN, 'FCFA', 'Zéro franc CFA'],
    [2, 'cdf', 'Deux francs congolais'],
    [1, ' CDF ', 'Un franc congolais'],
    [3, '€', 'Trois euros'],
    [1, 'EUR', 'Un euro'],
    [2, '$', 'Deux dollars américains'],
    [1, 'usd', 'Un dollar américain'],
    [2, 'XOF', 'Deux francs CFA'],
    [2, 'XAF', 'Deux francs CFA'],
    [2, '', 'Deux francs CFA'],
  ])('%s %s → %s', (valeur, devise, attendu) => {
    expect(montantEnLettres(valeur, devise)).toBe(attendu);
  });

  it('defaults to the CFA franc', () => {
    expect(montantEnLettres(75000)).toBe('Soixante-quinze mille francs CFA');
  });
});
