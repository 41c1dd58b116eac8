import { estChampTexte } from './clavier';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  appliquerTheme,
  estEcranTelephone,
  lireReglagesAffichage,
  lireTheme,
  appliquerReglagesAffichage,
} from './theme';

beforeEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('thème', () => {
  it.each([
    [{ 'kalvor-theme': 'sombre', 'kalvor-theme-c1': 'clair' }, 'sombre'],
    [{ 'kalvor-theme': 'violet', 'kalvor-theme-c1': 'sombre' }, 'sombre'],
    [{ 'kalvor-theme': 'violet' }, 'clair'],
    [{}, 'clair'],
  ])('reads %o as %s', (stockage, attendu) => {
    for (const [k, v] of Object.entries(stockage)) localStorage.setItem(k, v);
    expect(lireTheme('c1')).toBe(attendu);
  });

  it('reads "clair" and still applies when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('refus');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    expect(lireTheme('c1')).toBe('clair');
    appliquerTheme('sombre', 'c1');
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
  });

  it('writes the device key and the account key', () => {
    appliquerTheme('sombre', 'c1');
    expect(localStorage.getItem('kalvor-theme')).toBe('sombre');
    expect(localStorage.getItem('kalvor-theme-c1')).toBe('sombre');
  });
});

describe('écran de type téléphone', () => {
  it.each([
    [{ largeur: 639, hauteur: 800 }, true],
    [{ largeur: 640, hauteur: 800 }, false],
    [{ largeur: 900, hauteur: 480, pointeurGrossier: true }, true],
    [{ largeur: 900, hauteur: 480, pointeurGrossier: false }, false],
    [{ largeur: 0, hauteur: NaN }, false],
  ])('%o → %s', (d, attendu) => {
    expect(estEcranTelephone(d)).toBe(attendu);
  });
});

describe('réglages d’affichage des champs', () => {
  it.each([
    [
      { hauteurChampPx: 70, espacementLibellePx: 0 },
      { hauteurChampPx: 56, espacementLibellePx: 8 },
    ],
    [
      { hauteurChampPx: 'grand', espacementLibellePx: 12 },
      { hauteurChampPx: 44, espacementLibellePx: 12 },
    ],
    [
      { hauteurChampPx: 30, espacementLibellePx: 40 },
      { hauteurChampPx: 40, espacementLibellePx: 16 },
    ],
  ])('clamps %o on wide screens', (stocke, attendu) => {
    localStorage.setItem('kalvor-form-affichage', JSON.stringify(stocke));
    expect(lireReglagesAffichage(null, false)).toEqual(attendu);
  });

  it('prefers the account key, and reads broken JSON as the defaults', () => {
    localStorage.setItem(
      'kalvor-form-affichage',
      JSON.stringify({ hauteurChampPx: 50, espacementLibellePx: 10 }),
    );
    localStorage.setItem(
      'kalvor-form-affichage-c1',
      JSON.stringify({ hauteurChampPx: 52, espacementLibellePx: 4 }),
    );
    expect(lireReglagesAffichage('c1', false)).toEqual({
      hauteurChampPx: 52,
      espacementLibellePx: 4,
    });
    localStorage.setItem('kalvor-form-affichage-c1', '{cassé');
    expect(lireReglagesAffichage('c1', false)).toEqual({
      hauteurChampPx: 50,
      espacementLibellePx: 10,
    });
  });

  it('rewrites uncustomised 44/8 to 40/2 on a phone, in both keys', () => {
    const v = JSON.stringify({
      hauteurChampPx: 44,
      espacementLibellePx: 8,
      personnaliseParUtilisateur: false,
      versionSchema: 2,
    });
    localStorage.setItem('kalvor-form-affichage-android-c1', v);
    expect(lireReglagesAffichage('c1', true)).toEqual({
      hauteurChampPx: 40,
      espacementLibellePx: 2,
    });
    for (const cle of ['kalvor-form-affichage-android', 'kalvor-form-affichage-android-c1']) {
      expect(JSON.parse(localStorage.getItem(cle)!)).toMatchObject({
        hauteurChampPx: 40,
        espacementLibellePx: 2,
      });
    }
    localStorage.setItem(
      'kalvor-form-affichage-android-c1',
      JSON.stringify({
        hauteurChampPx: 44,
        espacementLibellePx: 8,
        personnaliseParUtilisateur: true,
      }),
    );
    expect(lireReglagesAffichage('c1', true)).toEqual({
      hauteurChampPx: 44,
      espacementLibellePx: 8,
    });
  });

  it('applies clamped values to the root element and stores schema 2', () => {
    appliquerReglagesAffichage({ hauteurChampPx: 99, espacementLibellePx: 6 }, 'c1', false);
    expect(document.documentElement.style.getPropertyValue('--kalvor-field-height')).toBe('56px');
    expect(JSON.parse(localStorage.getItem('kalvor-form-affichage-c1')!)).toEqual({
      hauteurChampPx: 56,
      espacementLibellePx: 6,
      personnaliseParUtilisateur: false,
      versionSchema: 2,
    });
  });
});

describe('clavier virtuel', () => {
  it.each([
    ['<input type="text">', true],
    ['<input>', true],
    ['<textarea></textarea>', true],
    ['<select></select>', true],
    ['<input type="checkbox">', false],
    ['<input type="range">', false],
    ['<button>OK</button>', false],
  ])('%s opens the keyboard: %s', (html, attendu) => {
    const hote = document.createElement('div');
    hote.innerHTML = html;
    expect(estChampTexte(hote.firstElementChild)).toBe(attendu);
  });
});
