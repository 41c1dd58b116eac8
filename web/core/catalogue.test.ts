import { describe, expect, it } from 'vitest';
import {
  appliquerCalculs,
  calculerIndicateurs,
  catalogueModules,
  champParCle,
  champStatut,
  definitionTableModule,
  moduleParId,
  moduleParTable,
} from './catalogue';
import { codeAuto, dateDuJour } from './catalogue-outils';

const module5 = moduleParId('module5')!;

describe('catalogue des modules', () => {
  it('lists the five modules in order with one status field each', () => {
    expect(catalogueModules.map((m) => m.id)).toEqual([
      'module1',
      'module2',
      'module3',
      'module4',
      'module5',
    ]);
    for (const m of catalogueModules) {
      expect(champStatut(m).cle).toBe('statut');
      expect(m.exemples).toHaveLength(3);
      expect(moduleParTable(m.table)).toBe(m);
      for (const col of m.colonnes) expect(champParCle(m, col)).toBeDefined();
    }
  });

  it('builds codes with the module prefix, the local year and four digits', () => {
    const annee = new Date().getFullYear();
    const motif = new RegExp(`^MAT-${annee}-\\d{4}$`);
    expect(champParCle(moduleParId('module2')!, 'code_match')!.auto!()).toMatch(motif);
    expect(champParCle(moduleParId('module4')!, 'code_materiel')!.auto!()).toMatch(motif);
    expect(codeAuto('JOU', new Date(2026, 0, 5, 10, 0, 0, 0))).toMatch(/^JOU-2026-\d{4}$/);
    expect(codeAuto('ENT', new Date(1_700_000_000_042))).toBe('ENT-2023-0042');
    expect(dateDuJour(new Date(2026, 2, 7))).toBe('07/03/2026');
  });

  it.each([
    [30000, 35000, 0],
    [30000, '', 30000],
    [30000, 22000, 8000],
    ['abc', 1000, 0],
    [undefined, undefined, 0],
  ])('reste à payer of %s minus %s is %s', (attendu, verse, reste) => {
    const champ = champParCle(module5, 'reste_a_payer')!;
    expect(champ.calcule!({ montant_attendu: attendu, montant_verse: verse })).toBe(reste);
  });

  it('gives the expected KPI figures on the fifteen examples', () => {
    const chiffres = Object.fromEntries(
      catalogueModules.flatMap((m) => {
        const fiches = m.exemples.map((e) => appliquerCalculs(m, e));
        return m.indicateurs.map((k) => [k.libelle, k.formule(fiches)]);
      }),
    );
    expect(chiffres).toEqual({
      'Joueurs (Titulaire apte)': 2,
      'Total joueurs': 3,
      'Matchs (Victoire)': 1,
      'Total matchs': 3,
      'Entraînements (Effectuée)': 2,
      'Total entraînements': 3,
      'Total valeur du lot': 210000,
      'Équipements (Complet & Propre)': 2,
      'Total équipements': 3,
      'Total encaissé': 147000,
      Dépenses: 0,
      'Solde de caisse': 147000,
      'Reste à recouvrer': 33000,
      'Caisse Club (Encaissé / Payé)': 1,
      'Total caisse club': 3,
    });
  });

  it('leaves cancelled operations out of the sums but counts them', () => {
    const fiches = [
      ...module5.exemples.map((e) => appliquerCalculs(module5, e)),
      appliquerCalculs(module5, { statut: 'Annulée', montant_attendu: 9000, montant_verse: 1000 }),
    ];
    expect(calculerIndicateurs(module5, fiches)).toEqual([
      { libelle: 'Total encaissé', estMontant: true, valeur: 147000 },
      { libelle: 'Dépenses', estMontant: true, valeur: 0 },
      { libelle: 'Solde de caisse', estMontant: true, valeur: 147000 },
      { libelle: 'Reste à recouvrer', estMontant: true, valeur: 33000 },
      { libelle: 'Caisse Club (Encaissé / Payé)', estMontant: false, valeur: 1 },
      { libelle: 'Total caisse club', estMontant: false, valeur: 4 },
    ]);
  });

  it('derives the table definitions from the first four columns', () => {
    expect(catalogueModules.map(definitionTableModule)).toEqual([
      'id, cree_le, est_exemple, est_formation, code_joueur, nom_surnom, poste_terrain, numero_maillot',
      'id, cree_le, est_exemple, est_formation, code_match, date_match, adversaire_nom, nom_tournoi',
      'id, cree_le, est_exemple, est_formation, code_seance, date_seance, theme_travail, joueurs_presents',
      'id, cree_le, est_exemple, est_formation, code_materiel, designation_lot, categorie_sport, quantite_bon_etat',
      'id, cree_le, est_exemple, est_formation, code_operation, date_operation, contributeur_poste, montant_attendu',
    ]);
  });
});
