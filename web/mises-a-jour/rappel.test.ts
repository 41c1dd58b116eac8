import { describe, expect, it } from 'vitest';
import {
  acquitterBienvenue,
  bienvenueApresMaj,
  CLE_ANCRE_RAPPEL_MAJ,
  CLE_DERNIERE_VERIFICATION_MAJ,
  dateDerniereVerification,
  rappelMajDu,
} from './rappel';
import type { StockageCles } from './stockage';

const JOUR_MS = 24 * 60 * 60 * 1000;
const T0 = Date.UTC(2026, 11, 1, 12);

function stockage(initial: Record<string, string> = {}): StockageCles & { m: Map<string, string> } {
  const m = new Map(Object.entries(initial));
  return {
    m,
    getItem: (c) => m.get(c) ?? null,
    setItem: (c, v) => void m.set(c, v),
    removeItem: (c) => void m.delete(c),
  };
}

const hostile: StockageCles = {
  getItem: () => {
    throw new Error('refus');
  },
  setItem: () => {
    throw new Error('refus');
  },
  removeItem: () => {
    throw new Error('refus');
  },
};

describe('rappelMajDu', () => {
  it.each([
    ['premier démarrage', {}, T0, false],
    ['ancre il y a 29 jours', { [CLE_ANCRE_RAPPEL_MAJ]: String(T0) }, T0 + 29 * JOUR_MS, false],
    ['ancre il y a 31 jours', { [CLE_ANCRE_RAPPEL_MAJ]: String(T0) }, T0 + 31 * JOUR_MS, true],
    [
      'vérifié il y a 29 jours',
      { [CLE_ANCRE_RAPPEL_MAJ]: '1', [CLE_DERNIERE_VERIFICATION_MAJ]: String(T0) },
      T0 + 29 * JOUR_MS,
      false,
    ],
    [
      'vérifié il y a 31 jours',
      { [CLE_DERNIERE_VERIFICATION_MAJ]: String(T0) },
      T0 + 31 * JOUR_MS,
      true,
    ],
    ['ancre illisible', { [CLE_ANCRE_RAPPEL_MAJ]: 'abc' }, T0, false],
  ])('%s', (_nom, initial, maintenant, du) => {
    expect(rappelMajDu(maintenant, stockage(initial))).toBe(du);
  });

  it('pose l’ancre au premier démarrage puis rappelle 31 jours plus tard', () => {
    const s = stockage();
    expect(rappelMajDu(T0, s)).toBe(false);
    expect(s.m.get(CLE_ANCRE_RAPPEL_MAJ)).toBe(String(T0));
    expect(rappelMajDu(T0 + 31 * JOUR_MS, s)).toBe(true);
  });

  it('répond non quand le stockage lève une erreur ou manque', () => {
    expect(rappelMajDu(T0 + 400 * JOUR_MS, hostile)).toBe(false);
    expect(rappelMajDu(T0, null)).toBe(false);
  });
});

describe('dateDerniereVerification', () => {
  it('donne la date locale JJ/MM/AAAA, ou rien', () => {
    const ms = new Date(2026, 2, 5, 10).getTime();
    expect(
      dateDerniereVerification(stockage({ [CLE_DERNIERE_VERIFICATION_MAJ]: String(ms) })),
    ).toBe('05/03/2026');
    expect(dateDerniereVerification(stockage())).toBeNull();
    expect(dateDerniereVerification(hostile)).toBeNull();
  });
});

describe('bienvenueApresMaj', () => {
  it('premier démarrage sans carte, puis carte après une mise à jour, gardée jusqu’à l’accusé', () => {
    const s = stockage();
    expect(bienvenueApresMaj('2.1.0', s)).toBeNull();
    expect(bienvenueApresMaj('2.1.0', s)).toBeNull();
    // The new version starts: the card shows, and again after a restart.
    expect(bienvenueApresMaj('2.2.0', s)).toBe('2.2.0');
    expect(bienvenueApresMaj('2.2.0', s)).toBe('2.2.0');
    acquitterBienvenue('2.2.0', s);
    expect(bienvenueApresMaj('2.2.0', s)).toBeNull();
  });

  it('aucune carte en revenant à une version plus ancienne, ni sans stockage', () => {
    const s = stockage();
    expect(bienvenueApresMaj('2.2.0', s)).toBeNull();
    expect(bienvenueApresMaj('2.1.0', s)).toBeNull();
    expect(bienvenueApresMaj('2.2.0', hostile)).toBeNull();
  });
});
