import { describe, expect, it } from 'vitest';
import {
  analyserSaisieNombre,
  CHIFFRES_MAX_SAISIE,
  formaterNombreSaisie,
  lireNombreSaisie,
} from '.';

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

describe('analyserSaisieNombre', () => {
  const quarante = '1234567890'.repeat(4);
  it.each<[string, boolean, number | '' | 'incomplet' | 'erreur']>([
    ['75 000 FCFA', false, 75000],
    ['75\u202f000\u00a0F CFA', false, 75000],
    ['75.000', false, 75000],
    ['1,234,567', false, 1234567],
    ['7,5e4', false, 'erreur'],
    ['-0', false, 0],
    ['-250', false, -250],
    ['0075', false, 75],
    [quarante, false, 'erreur'],
    ['999999999999999', false, 999999999999999],
    ['1000000000000000', false, 'erreur'],
    ['12,5', false, 'incomplet'],
    ['75.', false, 'incomplet'],
    ['12,5', true, 12.5],
    ['12,3456', false, 'erreur'],
    ['1.2.3', false, 'erreur'],
    ['1.000,5', false, 'erreur'],
    ['5-3', false, 'erreur'],
    ['abc', false, 'erreur'],
    ['', false, ''],
    ['-', false, ''],
    ['FCFA', false, ''],
  ])('%o (décimales %s) → %o', (texte, decimales, attendu) => {
    const lecture = analyserSaisieNombre(texte, decimales);
    if (attendu === 'incomplet' || attendu === 'erreur') {
      expect(lecture.etat).toBe(attendu);
      if (lecture.etat !== 'ok') expect(lecture.message).toMatch(/\S/);
    } else {
      expect(lecture).toEqual({ etat: 'ok', valeur: attendu });
      if (attendu === 0) expect(Object.is((lecture as { valeur: number }).valeur, -0)).toBe(false);
    }
  });

  it('names the refused character and the digit limit', () => {
    expect(analyserSaisieNombre('7,5e4', false)).toMatchObject({
      message: expect.stringContaining('« e »'),
    });
    expect(analyserSaisieNombre(quarante, false)).toMatchObject({
      message: expect.stringContaining(`${CHIFFRES_MAX_SAISIE} chiffres`),
    });
  });
});
