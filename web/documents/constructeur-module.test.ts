import { describe, expect, it } from 'vitest';
import { catalogueModules, moduleParId } from '../core';
import { STRUCTURE_DEFAUT } from '../types';
import { colonnesListe, construireDocumentModule, libelleCourt } from './constructeur-module';
import {
  definirDensite,
  definirSurchargeCellule,
  definirSurchargeColonne,
  LIGNE_ENTETE,
  miseEnPageParDefaut,
} from './mise-en-page';
import type { ModuleSource, Orientation, Structure } from './types';

const structure: Structure = { ...STRUCTURE_DEFAUT, niveaux: [] };
const module5 = moduleParId('module5') as unknown as ModuleSource;
const module1 = moduleParId('module1') as unknown as ModuleSource;

function caisse(n: number): Record<string, unknown>[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `id-${i}`,
    code_operation: `CAI-${i}`,
    date_operation: '01/12/2026',
    contributeur_poste: `Joueur ${i}`,
    montant_attendu: 1000,
    montant_verse: i % 2 === 0 ? 500 : '250',
    reste_a_payer: 500,
  }));
}

describe('list documents', () => {
  it.each<[Orientation, number]>([
    ['portrait', 6],
    ['landscape', 9],
  ])('keeps the list columns in %s and grows to at most %i, never with a textarea', (o, max) => {
    for (const m of catalogueModules as unknown as ModuleSource[]) {
      const cles = colonnesListe(m, o);
      expect(cles.length).toBeLessThanOrEqual(max);
      expect(cles.slice(0, m.colonnes.length)).toEqual(m.colonnes.slice(0, max));
      for (const cle of cles) {
        expect(m.champs.find((c) => c.cle === cle)?.type).not.toBe('textarea');
      }
    }
    expect(colonnesListe(module1, o)).toHaveLength(o === 'portrait' ? 6 : 9);
  });

  it('adds a totals row with the count and the sum of each amount column', () => {
    const doc = construireDocumentModule({
      module: module5,
      fiches: caisse(4),
      titre: 'État — Caisse',
      orientation: 'portrait',
      type: 'liste',
      structure,
    });
    expect(doc.entetes[3]).toBe('Objectif / Montant (FCFA)');
    expect(doc.ligneTotaux).toEqual([
      'TOTAL (4)',
      '',
      '',
      '4 000 FCFA',
      '1 500 FCFA',
      '2 000 FCFA',
    ]);
    expect(doc.reference).toBeUndefined();
    expect(doc.signable).toBe(true);
    expect(doc.alignements).toEqual(['center', 'center', 'left', 'right', 'right', 'right']);
  });

  it('heads the cash state with receipts, spending and the balance of the listed lines', () => {
    const lignes = [
      { rubrique_club: 'Engagement tournoi', mode_collecte: 'Espèces main propre', v: 50000 },
      { rubrique_club: 'Achat ballons / pharmacie', mode_collecte: 'Mobile Money', v: 12000 },
      { rubrique_club: 'Don Parrain / Ancien', mode_collecte: 'Don en nature valorisé', v: 40000 },
    ].map(({ v, ...l }, i) => ({ ...caisse(1)[0], id: `c${i}`, ...l, montant_verse: v }));
    const doc = construireDocumentModule({
      module: module5,
      fiches: lignes,
      titre: 'État — Caisse',
      orientation: 'portrait',
      type: 'liste',
      structure,
    });
    expect(doc.sousTitre?.split(' · ').slice(0, 3)).toEqual([
      'Total encaissé : 50 000 FCFA',
      'Dépenses : 12 000 FCFA',
      'Solde de caisse : 38 000 FCFA',
    ]);
    // The figures sit under the title: the pages stay those of the table.
    expect(doc.pairesFiche).toBeUndefined();
  });

  it('labels the totals in the first column even when it is an amount, and skips empty lists', () => {
    const m: ModuleSource = { ...module5, colonnes: ['montant_verse', 'contributeur_poste'] };
    const base = {
      module: m,
      titre: 'T',
      orientation: 'portrait' as const,
      type: 'liste' as const,
      structure,
    };
    expect(construireDocumentModule({ ...base, fiches: caisse(3) }).ligneTotaux?.[0]).toBe(
      'TOTAL (3)',
    );
    expect(construireDocumentModule({ ...base, fiches: [] }).ligneTotaux).toBeUndefined();
    const seul = construireDocumentModule({ ...base, fiches: caisse(1) });
    expect(seul.reference).toBe('500');
  });

  it('resolves cell over column over default, and carries the density', () => {
    let mep = definirSurchargeColonne(miseEnPageParDefaut(), 'contributeur_poste', {
      h: 'center',
      v: 'top',
    });
    mep = definirSurchargeCellule(mep, 'id-1', 'contributeur_poste', { h: 'right' });
    mep = definirSurchargeCellule(mep, LIGNE_ENTETE, 'code_operation', { pad: 'confort' });
    mep = definirDensite(mep, 'compact');
    const doc = construireDocumentModule({
      module: module5,
      fiches: caisse(2),
      titre: 'T',
      orientation: 'portrait',
      type: 'liste',
      structure,
      miseEnPage: mep,
    });
    expect(doc.alignementsCellules?.[0][2]).toEqual({ h: 'center', v: 'top', pad: 'compact' });
    expect(doc.alignementsCellules?.[1][2]).toEqual({ h: 'right', v: 'top', pad: 'compact' });
    expect(doc.alignementsEntetes?.[0]).toEqual({ h: 'center', v: 'middle', pad: 'confort' });
    expect(doc.densiteTableau).toBe('compact');
  });
});

describe('record sheets', () => {
  const une = (valeurs: Record<string, unknown>, m = module5) =>
    construireDocumentModule({
      module: m,
      fiches: [{ id: 'abcdef123456', ...valeurs }],
      titre: m.objetCentral,
      orientation: 'portrait',
      type: 'fiche',
      structure,
    });

  it('states the amount in words for cash operations, falling back to the target amount', () => {
    expect(une({ montant_verse: 75000, montant_attendu: 100000 }).mentionSommeEnLettres).toBe(
      'Soixante-quinze mille francs CFA',
    );
    expect(une({ montant_verse: 0, montant_attendu: 50000 }).mentionSommeEnLettres).toBe(
      'Cinquante mille francs CFA',
    );
    expect(une({ montant_verse: 0, montant_attendu: '' }).mentionSommeEnLettres).toBeUndefined();
  });

  it('gives no amount in words to players, and builds one box per field', () => {
    const doc = une({ code_joueur: 'JOU-1', observations: 'x'.repeat(10) }, module1);
    expect(doc.mentionSommeEnLettres).toBeUndefined();
    expect(doc.pairesFiche).toHaveLength(module1.champs.length);
    expect(doc.reference).toBe('JOU-1');
    expect(doc.sousTitre).toBe(`${module1.nom} — Document officiel Portrait (A4 vertical)`);
    expect(doc.entetes).toEqual([]);
    const obs = doc.pairesFiche?.find((p) => p.libelle.startsWith('Pointure'));
    expect(obs?.pleineLargeur).toBe(true);
    expect(une({}, module1).reference).toBe('abcdef12');
  });

  it('marks amounts and long values', () => {
    const doc = une({ montant_verse: 10, contributeur_poste: 'y'.repeat(49) });
    const verse = doc.pairesFiche?.find((p) => p.libelle === 'Somme versée (FCFA)');
    expect(verse).toMatchObject({ estMontant: true, valeur: '10 FCFA', pleineLargeur: false });
    expect(doc.pairesFiche?.find((p) => p.valeur.startsWith('yyy'))?.pleineLargeur).toBe(true);
  });
});

describe('blank forms', () => {
  it.each<[Orientation, number, number]>([
    ['portrait', 12, 5],
    ['landscape', 10, 8],
  ])('in %s has %i numbered rows and at most %i fields', (o, lignes, champs) => {
    const doc = construireDocumentModule({
      module: module5,
      fiches: [],
      titre: '',
      orientation: o,
      type: 'vierge',
      structure,
    });
    expect(doc.lignes).toHaveLength(lignes);
    expect(doc.lignes.map((l) => l[0])).toEqual(
      Array.from({ length: lignes }, (_, i) => String(i + 1)),
    );
    expect(doc.entetes[0]).toBe('Repère');
    expect(doc.entetes.slice(-2)).toEqual(['Reporté', 'Réf. app']);
    expect(doc.entetes.length - 3).toBeLessThanOrEqual(champs);
    expect(doc.entetes).not.toContain('Reste à réunir');
    expect(doc.lignes[0].at(-2)).toBe('[ ]');
    expect(doc.titre).toBe(`Fiche de saisie vierge — ${module5.nom}`);
    expect(doc.signable).toBe(false);
  });
});

it('shortens "Quantité" and tags amounts with the currency', () => {
  expect(
    libelleCourt({ cle: 'quantite_bon_etat', libelle: 'Quantité dispo', type: 'entier' }, 'FCFA'),
  ).toBe('Qté dispo');
  expect(
    libelleCourt({ cle: 'valeur_estimee', libelle: 'Valeur du lot', type: 'montant' }, 'CDF'),
  ).toBe('Valeur du lot (CDF)');
});
