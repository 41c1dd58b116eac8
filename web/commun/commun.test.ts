import { describe, expect, it } from 'vitest';
import { estObjet, texteErreur, texteNettoye } from '.';

describe('estObjet', () => {
  it.each([
    [{}, true],
    [{ a: 1 }, true],
    [Object.create(null) as unknown, true],
    [null, false],
    [undefined, false],
    [[], false],
    ['texte', false],
    [3, false],
  ])('%j → %s', (valeur, attendu) => {
    expect(estObjet(valeur)).toBe(attendu);
  });
});

describe('texteErreur', () => {
  it.each([
    [new Error('base fermée'), 'base fermée'],
    ['refus du système', 'refus du système'],
    [{ message: 'plugin absent', code: 'UNIMPLEMENTED' }, 'plugin absent'],
    [{ code: 42 }, '[object Object]'],
    [404, '404'],
    [null, 'null'],
  ])('%j → %s', (erreur, attendu) => {
    expect(texteErreur(erreur)).toBe(attendu);
  });
});

describe('texteNettoye', () => {
  it.each([
    ['  Dupont\t', 'Dupont'],
    ['', ''],
    [12, ''],
    [null, ''],
    [undefined, ''],
  ])('%j → %j', (valeur, attendu) => {
    expect(texteNettoye(valeur)).toBe(attendu);
  });
});
