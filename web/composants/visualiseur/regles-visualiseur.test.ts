import { describe, expect, it } from 'vitest';
import {
  nombrePages,
  pagesDuPlan,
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

describe('sheets cut from the PDF page plan', () => {
  const plan = (partiel: Partial<Parameters<typeof pagesDuPlan>[1]>) => ({
    total: 1,
    lignes: [],
    paires: [],
    sections: [],
    totaux: null,
    somme: null,
    signature: null,
    illustration: null,
    ...partiel,
  });

  it.each([
    {
      cas: 'totals and signature alone on the last page',
      n: 3,
      p: plan({ total: 2, lignes: [0, 0, 0], totaux: 1, signature: 1 }),
      attendu: [
        { rangs: ['0', '1', '2'], entete: true, totaux: false, signature: false },
        { rangs: [], entete: false, totaux: true, signature: true },
      ],
    },
    {
      cas: 'rows split over three pages',
      n: 5,
      p: plan({ total: 3, lignes: [0, 0, 1, 1, 2], signature: 2 }),
      attendu: [
        { rangs: ['0', '1'], entete: true, totaux: false, signature: false },
        { rangs: ['2', '3'], entete: false, totaux: false, signature: false },
        { rangs: ['4'], entete: false, totaux: false, signature: true },
      ],
    },
  ])('$cas', ({ n, p, attendu }) => {
    const pages = pagesDuPlan({ lignes: lignes(n) }, p);
    expect(
      pages.map((pg) => ({
        rangs: pg.lignes.map((l) => l[0]),
        entete: pg.entete,
        totaux: pg.totaux,
        signature: pg.signature,
      })),
    ).toEqual(attendu);
    // Body rows keep their place in the whole table (striping, alignments).
    expect(pages.map((pg) => pg.debut)).toEqual(
      attendu.map((a, i) => (a.rangs.length > 0 ? Number(a.rangs[0]) : pages[i].debut)),
    );
  });
});
