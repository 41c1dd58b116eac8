import { describe, expect, it } from 'vitest';
import {
  decalerAnnee,
  grilleMois,
  masquerDate,
  MESSAGE_ANNEE,
  MESSAGE_DATE_OBLIGATOIRE,
  MESSAGE_FORMAT,
  MESSAGE_JOUR,
  MESSAGE_MOIS,
  moisAnneeInitiaux,
  segmentSousCurseur,
  verifierDateComplete,
  verifierDateSaisie,
  verifierDateSortie,
} from './regles-date';

describe('masquerDate', () => {
  it.each([
    ['', ''],
    ['3', '3'],
    ['31', '31'],
    ['310', '31/0'],
    ['3102', '31/02'],
    ['31022', '31/02/2'],
    ['31022026', '31/02/2026'],
    ['3102202699', '31/02/2026'],
    ['31/02/2026', '31/02/2026'],
    ['12/', '12'],
    ['1a2b0', '12/0'],
    ['2026-11-20', '20/11/2026'],
    ['  2026-11-20T10:00:00.000Z ', '20/11/2026'],
    ['2026-1-20', '20/26/120'],
  ])('%j → %j', (texte, attendu) => {
    expect(masquerDate(texte)).toBe(attendu);
  });
});

describe('date checks', () => {
  // texte, requis, while typing, on leaving
  it.each<[string, boolean, string | null, string | null]>([
    ['', false, null, null],
    ['', true, MESSAGE_DATE_OBLIGATOIRE, MESSAGE_DATE_OBLIGATOIRE],
    ['3', false, null, MESSAGE_FORMAT],
    ['32', false, MESSAGE_JOUR, MESSAGE_FORMAT],
    ['00', false, MESSAGE_JOUR, MESSAGE_FORMAT],
    ['15/13', false, MESSAGE_MOIS, MESSAGE_FORMAT],
    ['15/00', false, MESSAGE_MOIS, MESSAGE_FORMAT],
    ['15/12/20', false, null, MESSAGE_FORMAT],
    [
      '31/02/2026',
      false,
      "La date 31/02/2026 n'existe pas dans le calendrier.",
      "La date 31/02/2026 n'existe pas dans le calendrier.",
    ],
    ['00/05/2026', false, MESSAGE_JOUR, "La date 00/05/2026 n'existe pas dans le calendrier."],
    ['29/02/2028', true, null, null],
    ['29/02/2000', true, null, null],
    [
      '29/02/1900',
      false,
      "La date 29/02/1900 n'existe pas dans le calendrier.",
      "La date 29/02/1900 n'existe pas dans le calendrier.",
    ],
    ['12/05/1899', false, MESSAGE_ANNEE, MESSAGE_ANNEE],
    ['12/05/2101', false, MESSAGE_ANNEE, MESSAGE_ANNEE],
    ['31/12/2100', false, null, null],
    ['31/04/2026', false, "La date 31/04/2026 n'existe pas dans le calendrier.", expect.anything()],
    [' 20/11/2026 ', false, null, null],
  ])('%j (requis %s)', (texte, requis, enSaisie, enSortie) => {
    expect(verifierDateSaisie(texte, requis)).toEqual(enSaisie);
    expect(verifierDateSortie(texte, requis)).toEqual(enSortie);
  });

  it('gives the ISO form of a valid date', () => {
    expect(verifierDateComplete('20/11/2026')).toMatchObject({ ok: true, iso: '2026-11-20' });
    expect(verifierDateComplete('2026-11-20')).toEqual({ ok: false, message: MESSAGE_FORMAT });
    expect(verifierDateComplete('20/13/2026')).toEqual({ ok: false, message: MESSAGE_MOIS });
  });
});

describe('calendar rules', () => {
  it.each([
    [0, [0, 2]],
    [2, [0, 2]],
    [3, [3, 5]],
    [5, [3, 5]],
    [6, [6, 10]],
    [10, [6, 10]],
  ])('caret %i selects %j', (position, plage) => {
    expect(segmentSousCurseur(position)).toEqual(plage);
  });

  it('keeps decade jumps within 1920–2050', () => {
    expect(decalerAnnee(2045, 10)).toBe(2050);
    expect(decalerAnnee(2050, 10)).toBe(2050);
    expect(decalerAnnee(1925, -10)).toBe(1920);
    expect(decalerAnnee(2026, -10)).toBe(2016);
  });

  it('lays out weeks from Monday', () => {
    // 1 November 2026 is a Sunday, 1 June 2026 a Monday.
    const novembre = grilleMois(2026, 11);
    expect(novembre.slice(0, 7)).toEqual([null, null, null, null, null, null, 1]);
    expect(novembre.filter((j) => j !== null)).toHaveLength(30);
    expect(grilleMois(2026, 6)[0]).toBe(1);
    expect(grilleMois(2028, 2).filter((j) => j !== null)).toHaveLength(29);
  });

  it("opens on the value's month, else today's", () => {
    const maintenant = new Date(2026, 11, 13);
    expect(moisAnneeInitiaux('20/11/2026', maintenant)).toEqual({ mois: 11, annee: 2026 });
    expect(moisAnneeInitiaux('31/02/2026', maintenant)).toEqual({ mois: 12, annee: 2026 });
    expect(moisAnneeInitiaux('05/03/1905', maintenant)).toEqual({ mois: 3, annee: 1920 });
  });
});
