import { describe, expect, it } from 'vitest';
import {
  nombrePages,
  paginerLignes,
  zoomAdopte,
  zoomAjuste,
  zoomMoins,
  zoomPlus,
} from './regles-visualiseur';

const lignes = (n: number): string[][] => Array.from({ length: n }, (_, i) => [String(i)]);

describe('pagination of the HTML sheets', () => {
  it.each([
    ['portrait', 40, [18, 18, 4]],
    ['landscape', 40, [12, 12, 12, 4]],
    ['portrait', 18, [18]],
    ['portrait', 0, [0]],
  ] as const)('%s with %i rows gives pages of %o', (orientation, n, tailles) => {
    const pages = paginerLignes({ lignes: lignes(n), orientation });
    expect(pages.map((p) => p.lignes.length)).toEqual(tailles);
    expect(pages.map((p) => p.derniere)).toEqual(tailles.map((_, i) => i === tailles.length - 1));
    expect(pages.at(-1)?.debut).toBe(
      n === 0 ? 0 : (tailles.length - 1) * (orientation === 'portrait' ? 18 : 12),
    );
  });

  it('keeps a record sheet on one page whatever the rows', () => {
    const pages = paginerLignes({
      lignes: lignes(50),
      orientation: 'portrait',
      pairesFiche: [{ libelle: 'a', valeur: 'b' }],
    });
    expect(pages).toHaveLength(1);
    expect(pages[0].lignes).toHaveLength(50);
    expect(nombrePages(0, pages)).toBe(1);
    expect(nombrePages(3, pages)).toBe(3);
  });

  it('opens 10,000 rows as 834 pages without copying them all into the DOM', () => {
    expect(paginerLignes({ lignes: lignes(10000), orientation: 'landscape' })).toHaveLength(834);
  });
});

describe('zoom', () => {
  it('stays within 0.2 and 2', () => {
    expect(zoomPlus(1.95)).toBe(2);
    expect(zoomMoins(0.25)).toBe(0.2);
    expect(zoomPlus(1)).toBe(1.12);
  });

  it('fits the width without enlarging past 100 %', () => {
    const m = { largeurScene: 2000, hauteurScene: 900, largeurFeuille: 794, hauteurContenu: 1123 };
    expect(zoomAjuste('width', m)).toBe(1);
    expect(zoomAjuste('width', { ...m, largeurScene: 417 })).toBe(0.5);
    expect(zoomAjuste('page', m)).toBe(0.7836);
    expect(zoomAjuste('width', { ...m, largeurScene: 10 })).toBe(0.3023);
    expect(zoomAjuste('manual', m)).toBeNull();
  });

  it('adopts a fitted zoom only when it moved by more than 0.004', () => {
    expect(zoomAdopte(0.5, 0.503)).toBe(0.5);
    expect(zoomAdopte(0.5, 0.51)).toBe(0.51);
    expect(zoomAdopte(0.5, null)).toBe(0.5);
  });
});
