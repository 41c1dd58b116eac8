import { describe, expect, it } from 'vitest';
import {
  aujourdhui,
  dateIsoVersAffichage,
  estChampDistance,
  estChampMontant,
  estChampPourcentage,
  formaterMontant,
  formaterNombreFr,
  formaterValeurChamp,
  horodatageVersAffichage,
  PAYS,
  paysParCode,
  type ChampFormat,
} from '.';

const montant: ChampFormat = { cle: 'valeur_estimee', libelle: 'Valeur du lot', type: 'montant' };
const reste: ChampFormat = { cle: 'reste_a_payer', libelle: 'Reste à réunir', type: 'calcule' };
const buts: ChampFormat = { cle: 'buts_saison', libelle: 'Buts inscrits', type: 'entier' };
const distance: ChampFormat = { cle: 'kilometrage', libelle: 'Kilométrage', type: 'decimal' };
const taux: ChampFormat = { cle: 'taux_reussite', libelle: 'Réussite (%)', type: 'decimal' };
const moyenne: ChampFormat = { cle: 'moyenne', libelle: 'Moyenne', type: 'decimal' };
const texte: ChampFormat = { cle: 'nom_surnom', libelle: 'Nom & surnom terrain', type: 'texte' };
const date: ChampFormat = { cle: 'date_match', libelle: 'Date du match', type: 'date' };

describe('formaterMontant', () => {
  it.each<[unknown, string | undefined, string]>([
    [1500, undefined, '1 500 FCFA'],
    [-25000.4, 'FCFA', '-25 000 FCFA'],
    [999.5, 'FCFA', '1 000 FCFA'],
    [2.5, 'FCFA', '3 FCFA'],
    [-2.5, 'FCFA', '-2 FCFA'],
    [-0.4, 'FCFA', '0 FCFA'],
    ['abc', 'FCFA', '0 FCFA'],
    [undefined, 'CDF', '0 CDF'],
    [Infinity, 'FCFA', '0 FCFA'],
    ['1234567', 'CDF', '1 234 567 CDF'],
    [1e21, 'FCFA', '1 000 000 000 000 000 000 000 FCFA'],
  ])('%s %s → %s', (valeur, devise, attendu) => {
    expect(formaterMontant(valeur, devise)).toBe(attendu);
  });
});

describe('formaterNombreFr', () => {
  it.each<[unknown, number, string]>([
    [1234.5, 2, '1 234,5'],
    [12.345, 2, '12,35'],
    [1.005, 2, '1,01'],
    [-1234567.891, 2, '-1 234 567,89'],
    [3.999, 2, '4'],
    [-0.001, 2, '0'],
    [1234.5, 0, '1 235'],
    [0.5, 4, '0,5'],
  ])('%s (%s décimales) → %s', (valeur, decimales, attendu) => {
    expect(formaterNombreFr(valeur, decimales)).toBe(attendu);
  });
});

describe('field tests', () => {
  it.each<[ChampFormat, boolean, boolean, boolean]>([
    // champ, amount-like, distance, percentage
    [montant, true, false, false],
    [reste, true, false, false],
    [{ cle: 'montant_verse', type: 'montant' }, true, false, false],
    [{ cle: 'prix_unitaire', type: 'entier' }, true, false, false],
    [{ cle: 'total_jours', type: 'calcule' }, false, false, false],
    [{ cle: 'quantite_bon_etat', type: 'entier' }, false, false, false],
    [{ cle: 'frais_km', libelle: 'Frais', type: 'decimal' }, false, true, false],
    [{ cle: 'cout_km', type: 'montant' }, true, false, false],
    [{ cle: 'valeur', type: 'texte' }, false, false, false],
    [buts, false, false, false],
    [distance, false, true, false],
    [{ cle: 'trajet', libelle: 'Trajet en KM', type: 'entier' }, false, true, false],
    [{ cle: 'kmh', libelle: 'Vitesse', type: 'entier' }, false, false, false],
    [taux, false, false, true],
    [{ cle: 'reussite_pct', libelle: 'Réussite', type: 'entier' }, false, false, true],
    [{ cle: 'part', libelle: '% joués', type: 'entier' }, false, false, true],
    [{ cle: 'montant_pourcent', libelle: 'Part', type: 'montant' }, true, false, false],
  ])('%o', (champ, estMontant, estDistance, estPourcentage) => {
    expect(estChampMontant(champ)).toBe(estMontant);
    expect(estChampDistance(champ)).toBe(estDistance);
    expect(estChampPourcentage(champ)).toBe(estPourcentage);
  });
});

describe('formaterValeurChamp', () => {
  it.each<[ChampFormat, unknown, string]>([
    [montant, 125000, '125 000 FCFA'],
    [montant, '25\u00a0000,6', '25 001 FCFA'],
    [montant, '', '0 FCFA'],
    [montant, undefined, '0 FCFA'],
    [montant, 'beaucoup', '0 FCFA'],
    [reste, 8000, '8 000 FCFA'],
    [texte, '', '—'],
    [texte, '   ', '—'],
    [buts, null, '—'],
    [distance, 148200.4, '148 200 km'],
    [distance, 'loin', 'loin'],
    [taux, 12.345, '12,35 %'],
    [{ cle: 'reussite_pct', libelle: 'Réussite', type: 'entier' }, '40', '40 %'],
    [buts, 1234, '1 234'],
    [buts, 12.7, '13'],
    [moyenne, '1234.567', '1 234,57'],
    [buts, 'douze', 'douze'],
    [texte, '  Kévin « Le Mur »  ', 'Kévin « Le Mur »'],
    [date, '29/11/2026', '29/11/2026'],
    [texte, 42, '42'],
  ])('%o %o → %s', (champ, valeur, attendu) => {
    expect(formaterValeurChamp(champ, valeur, 'FCFA')).toBe(attendu);
  });

  it('writes the given currency after amounts', () => {
    expect(formaterValeurChamp(montant, 1500, 'CDF')).toBe('1 500 CDF');
  });
});

describe('dates', () => {
  it.each<[unknown, string]>([
    ['2026-12-01T10:00:00.000Z', '01/12/2026'],
    ['2026-11-20', '20/11/2026'],
    ['20/11/2026', '20/11/2026'],
    ['2026-1-20', '2026-1-20'],
    ['', ''],
  ])('dateIsoVersAffichage(%s) → %s', (texte, attendu) => {
    expect(dateIsoVersAffichage(texte)).toBe(attendu);
  });

  it('shows timestamps down to the second', () => {
    expect(horodatageVersAffichage('2026-12-01T10:00:07.123Z')).toBe('2026-12-01 10:00:07');
  });

  it('writes today as a local JJ/MM/AAAA date', () => {
    expect(aujourdhui(new Date(2026, 2, 5, 23, 59))).toBe('05/03/2026');
    expect(aujourdhui()).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
  });
});

describe('countries', () => {
  it('holds the 13 countries in their order, Congo as the fallback', () => {
    expect(PAYS.map((p) => p.code).join(' ')).toBe('CM CF CG GA TD BJ BF CI ML NE SN TG CD');
    expect(paysParCode('CD')).toEqual({
      nom: 'République démocratique du Congo',
      code: 'CD',
      indicatif: '+243',
      devise: 'CDF',
      deviseAffichee: 'CDF',
    });
    expect(paysParCode('sn').indicatif).toBe('+221');
    expect(paysParCode('XX').nom).toBe('République du Congo');
    expect(paysParCode(undefined).code).toBe('CG');
  });
});
