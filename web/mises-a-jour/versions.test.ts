import { describe, expect, it } from 'vitest';
import { comparerVersions, slugApplication, versionBienFormee } from './versions';

describe('comparerVersions', () => {
  it.each([
    ['v2.10.0', '2.9.9', 1],
    ['2.9.9', 'v2.10.0', -1],
    ['2.1', '2.1.0', 0],
    ['2.1.0.9', '2.1.0', 0],
    ['2.x.1', '2.0.1', 0],
    ['abc', '0.0.0', 0],
    ['', '0.0.1', -1],
    ['3', '2.99.99', 1],
  ])('%s comparé à %s donne %i', (a, b, attendu) => {
    expect(comparerVersions(a, b)).toBe(attendu);
  });
});

describe('versionBienFormee et slugApplication', () => {
  it('reconnaît jusqu’à trois nombres séparés par des points, « 2.1 » valant 2.1.0', () => {
    expect(['2.2.0', '10.0.1', '2.1', '3'].map(versionBienFormee)).toEqual([
      true,
      true,
      true,
      true,
    ]);
    expect(['abc', '2.2.0.1', 'v2.2.0', '2.2.0-beta', '2..1', 22].map(versionBienFormee)).toEqual([
      false,
      false,
      false,
      false,
      false,
      false,
    ]);
  });
  it('retire le préfixe de l’éditeur en toute casse', () => {
    expect(slugApplication('com.kalvor.quorvane')).toBe('quorvane');
    expect(slugApplication('COM.KALVOR.Club Pro_2')).toBe('club-pro-2');
  });
});
