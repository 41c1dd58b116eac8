import { describe, expect, it } from 'vitest';
import { catalogueModules } from '../../core';
import { couleurBadge, libelleCourtStatut } from './badges';
import { colonnesEtroites, enteteCourte, referenceFiche } from './colonnes';
import { largeursPaires } from './fiche-detail';
import { jetonTri } from './tableaux';

describe('badges de statut', () => {
  it.each([
    ['Titulaire apte', null, 'Titulaire'],
    ['Remplaçant prêt', null, 'Remplaçant'],
    ['Capitaine', null, 'Capitaine'],
    ['Blessé / Repos', null, 'Blessé'],
    ['Suspendu (cartons)', 'rouge', 'Suspendu'],
    ['Victoire', null, 'Victoire'],
    ['Match nul', null, 'Match nul'],
    ['Qualification TAB', null, 'Qualification TAB'],
    ['À disputer', null, 'À disputer'],
    ['Défaite', null, 'Défaite'],
    ['Effectuée', null, 'Effectuée'],
    ['Programmée', null, 'Programmée'],
    ['Terrain impraticable', null, 'Terrain'],
    ['Veille de match', null, 'Veille'],
    ['Complet & Propre', null, 'Complet'],
    ['Au lavage', null, 'Au lavage'],
    ['À recoudre / regonfler', null, 'À recoudre / regonfler'],
    ['À renouveler', null, 'À renouveler'],
    ['Encaissé / Payé', 'vert', 'Versé'],
    ['Collecte en cours', 'orange', 'En cours'],
    ['Promesse parrain', null, 'Promesse'],
    ['Clôturé', 'gris', 'Clos'],
    ['En réparation', 'orange', 'Réparation'],
    ['Annulée', 'rouge', 'Annulé'],
  ])('%s', (statut, couleur, court) => {
    expect(couleurBadge(statut)).toBe(couleur);
    expect(libelleCourtStatut(statut)).toBe(court);
  });
});

describe('marque de tri', () => {
  const [joueurs, matchs] = catalogueModules;
  const champ = (m: (typeof catalogueModules)[number], cle: string) =>
    m.champs.find((c) => c.cle === cle)!;
  it.each([
    [champ(joueurs, 'nom_surnom'), 'asc', '\u00a0[A-Z]'],
    [champ(joueurs, 'nom_surnom'), 'desc', '\u00a0[Z-A]'],
    [champ(joueurs, 'numero_maillot'), 'asc', '\u00a0[0-9]'],
    [champ(matchs, 'date_match'), 'desc', '\u00a0[9-0]'],
  ] as const)('%s %s', (c, sens, marque) => {
    expect(jetonTri(c, sens)).toBe(marque);
  });
});

describe('tableau étroit', () => {
  it.each([
    ['module1', 'Matricule|Nom|Statut'],
    ['module2', 'Réf.|Date|Équipe'],
    ['module3', 'Réf.|Date|Statut'],
    ['module4', 'Code|Désignation|Statut'],
    ['module5', 'Réf.|Date|Objectif'],
  ])('%s', (id, entetes) => {
    const module = catalogueModules.find((m) => m.id === id)!;
    expect(colonnesEtroites(module).map(enteteCourte).join('|')).toBe(entetes);
  });

  it('prend le premier code non vide comme référence', () => {
    expect(referenceFiche({ id: 'abc', nom: 'x', code_joueur: 'JOU-1' })).toBe('JOU-1');
    expect(referenceFiche({ id: 'abc', code_joueur: ' ' })).toBe('abc');
  });
});

describe('paires de la fiche', () => {
  const caisse = catalogueModules[4];
  it.each([
    ['Moukala', ['statut', 'observations']],
    ['Ancien capitaine de l’équipe, quartier Bacongo', ['contributeur_poste', 'observations']],
  ])('contributeur %s', (contributeur, attendu) => {
    const fiche = { ...caisse.exemples[1], contributeur_poste: contributeur };
    const pleines = largeursPaires(caisse, fiche, 'FCFA');
    expect(caisse.champs.filter((_, i) => pleines[i]).map((c) => c.cle)).toEqual(attendu);
  });
});
