import { describe, expect, it } from 'vitest';
import { STRUCTURE_DEFAUT } from '../../types';
import { documentEssai } from '../document-essai.fixture';
import {
  choisirPolices,
  construireDefinitionPdf,
  margeVerticale,
  paddingTableau,
  taillePoliceTableau,
  type NoeudPdf,
} from './definition-pdf';

const contenu = (def: NoeudPdf): NoeudPdf[] => def.content as NoeudPdf[];
const trouver = (def: NoeudPdf, cle: string): NoeudPdf[] => contenu(def).filter((n) => cle in n);

describe('PDF definition', () => {
  it.each([
    ['portrait', 6, 8.2],
    ['portrait', 5, 9],
    ['landscape', 9, 8],
    ['landscape', 7, 8.5],
  ] as const)('a %s table of %i columns uses size %d', (o, n, taille) => {
    expect(taillePoliceTableau(o, n)).toBe(taille);
  });

  it('floors the portrait horizontal padding at 3.5', () => {
    expect(paddingTableau('portrait', 'compact')).toEqual({ h: 3.5, v: 3 });
    expect(paddingTableau('portrait', 'normal')).toEqual({ h: 4.5, v: 4.8 });
    expect(paddingTableau('landscape', 'confort')).toEqual({ h: 7.5, v: 7.2 });
  });

  it.each([
    [{ v: 'top', pad: 'confort' }, [0, 0, 0, 8]],
    [{ v: 'bottom', pad: 'compact' }, [0, 3, 0, 0]],
    [{ v: 'middle', pad: 'confort' }, [0, 4, 0, 4]],
    [{ v: 'middle', pad: 'normal' }, [0, 0, 0, 0]],
  ] as const)('places %o with margins %o', (a, marges) => {
    expect(margeVerticale(a)).toEqual(marges);
  });

  it.each([
    ['portrait', 399, 539],
    ['landscape', 582, 786],
  ] as const)('splits the %s header band at %i of %i', (o, bleu, total) => {
    const def = construireDefinitionPdf(documentEssai({ orientation: o }));
    const rects = (contenu(def)[0].canvas as NoeudPdf[]).map((r) => [r.x, r.w, r.color]);
    expect(rects).toEqual([
      [0, bleu, '#1D3F91'],
      [bleu, total - bleu, '#E8A808'],
    ]);
    expect(def.pageOrientation).toBe(o);
    expect(def.pageMargins).toEqual([28, 28, 28, 42]);
  });

  it('makes no table without headings even with rows', () => {
    const def = construireDefinitionPdf(documentEssai({ entetes: [], signable: false }));
    expect(trouver(def, 'table')).toHaveLength(0);
  });

  it('repeats the heading row, keeps rows whole and shades every second row', () => {
    const def = construireDefinitionPdf(documentEssai({ ligneTotaux: ['TOTAL (2)', 'x'] }));
    const t = trouver(def, 'table')[0];
    const table = t.table as {
      headerRows: number;
      dontBreakRows: boolean;
      body: NoeudPdf[][];
      widths: string[];
    };
    expect(table.headerRows).toBe(1);
    expect(table.dontBreakRows).toBe(true);
    expect(table.widths).toEqual(['50%', '50%']);
    expect(table.body[0][0]).toMatchObject({ bold: true, color: '#FFFFFF', fillColor: '#1D3F91' });
    expect(table.body[1][0].fillColor).toBeUndefined();
    expect(table.body[2][0].fillColor).toBe('#F8FAFC');
    expect(table.body[3][1]).toMatchObject({
      bold: true,
      fillColor: '#E4E7EC',
      alignment: 'right',
    });
    const layout = t.layout as Record<string, (i: number, n: unknown) => unknown>;
    const noeud = { table };
    expect([0, 1, 2, 4].map((i) => layout.hLineWidth(i, noeud))).toEqual([0.9, 0.9, 0.65, 0.9]);
    expect([0, 1, 2].map((i) => layout.vLineColor(i, noeud))).toEqual([
      '#64748B',
      '#94A3B8',
      '#64748B',
    ]);
  });

  it('groups five sheet boxes in three rows in portrait, the last completed', () => {
    const paires = Array.from({ length: 5 }, (_, i) => ({ libelle: `L${i}`, valeur: `v${i}` }));
    const def = construireDefinitionPdf(documentEssai({ entetes: [], pairesFiche: paires }));
    const rangees = contenu(def).filter((n) => Array.isArray(n.columns) && n.columnGap === 8);
    expect(rangees.map((r) => (r.columns as NoeudPdf[]).length)).toEqual([2, 2, 2]);
    expect((rangees[2].columns as NoeudPdf[])[1]).toEqual({ width: '50%', text: '' });
  });

  it('writes the footer and the signature line with a blank city', () => {
    const doc = documentEssai({
      structure: { ...STRUCTURE_DEFAUT, niveaux: [], villeSignature: ' ' },
    });
    const def = construireDefinitionPdf(doc);
    const pied = (def.footer as (p: number, t: number) => NoeudPdf)(2, 3);
    expect((pied.columns as NoeudPdf[])[1].text).toBe('A4 Portrait · Page 2 sur 3');
    expect(JSON.stringify(contenu(def).at(-1))).toContain('Fait à ________, le 01/12/2026');
    expect(JSON.stringify(contenu(def).at(-1))).toContain('Signature et cachet');
  });

  it('prefers Inter when the font file carries it, each style falling back to the regular file', () => {
    expect(choisirPolices(['Roboto-Regular.ttf']).fichiers.Roboto.bold).toBe('Roboto-Regular.ttf');
    const inter = choisirPolices(['Inter-Regular.ttf', 'Inter-Bold.ttf']);
    expect(inter.famille).toBe('Inter');
    expect(inter.fichiers.Inter).toEqual({
      normal: 'Inter-Regular.ttf',
      bold: 'Inter-Bold.ttf',
      italics: 'Inter-Regular.ttf',
      bolditalics: 'Inter-Regular.ttf',
    });
  });
});
