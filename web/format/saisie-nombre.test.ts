import { describe, expect, it } from 'vitest';
import { formaterNombreSaisie, lireNombreSaisie } from '.';

describe('formaterNombreSaisie', () => {
  it.each<[unknown, string, boolean, string]>([
    ['', 'entier', false, ''],
    [null, 'montant', false, ''],
    [1234567, 'montant', false, '1 234 567'],
    [-1234.9, 'entier', false, '-1 234'],
    [-0.5, 'entier', false, '0'],
    ['25000', 'montant', false, '25 000'],
    [1234.56789, 'decimal', false, '1 234,5679'],
    [1234567, 'montant', true, '1234567'],
    ['12.', 'entier', true, '12.'],
    ['abc', 'entier', false, 'abc'],
  ])('%o (%s, édition %s) → %s', (valeur, type, edition, attendu) => {
    expect(formaterNombreSaisie(valeur, type, edition)).toBe(attendu);
  });
});

describe('lireNombreSaisie', () => {
  it.each<[string, boolean, number | '']>([
    ['12,5', false, 125],
    ['12,5', true, 12.5],
    ['25 000', false, 25000],
    ['25\u00a0000\u202f000', false, 25000000],
    ['-3', false, -3],
    ['1 500 FCFA', false, 1500],
    ['', false, ''],
    ['-', false, ''],
    ['.', true, ''],
    ['-.', true, ''],
    ['abc', false, ''],
    ['1-2', false, ''],
    ['1.2.3', true, ''],
  ])('%s (décimales %s) → %o', (texte, decimales, attendu) => {
    expect(lireNombreSaisie(texte, decimales)).toBe(attendu);
  });
});
