import { describe, expect, it } from 'vitest';
import { catalogueModules } from '../../../core';
import {
  agencementLarge,
  agencementTelephone,
  estimerLargeurLibelle,
  partsLigne,
} from './agencement';

const parId = (id: string) => catalogueModules.find((m) => m.id === id)!;

describe('estimerLargeurLibelle', () => {
  it.each([
    ['Date entraînement *', 9.62],
    ['Programme du jour *', 9.61],
    ['MW@#%', 4.5],
    ['Il1!', 1.24],
    ['ÉÀÇ', 1.98],
    ['mwfrtj-/', 3.98],
    ['a°', 1.08],
  ])('%s vaut %d em', (texte, attendu) => {
    expect(estimerLargeurLibelle(texte)).toBe(attendu);
  });
});

describe('agencementLarge', () => {
  // Rows as "key:share" for every module of the catalogue.
  const attendu: Record<string, string[][]> = {
    module1: [
      ['code_joueur:22', 'date_arrivee:22', 'nom_surnom:34', 'telephone_joueur:22'],
      ['poste_terrain:50', 'pied_fort:33', 'numero_maillot:17'],
      ['buts_saison:33', 'statut:67'],
      ['observations:100'],
    ],
    module2: [
      ['code_match:20', 'date_match:20', 'adversaire_nom:30', 'nom_tournoi:30'],
      ['terrain_lieu:50', 'schema_tactique:33', 'buts_pour:17'],
      ['buts_contre:33', 'statut:67'],
      ['observations:100'],
    ],
    module3: [
      ['code_seance:20', 'date_seance:20', 'coach_responsable:40', 'theme_travail:20'],
      ['horaire_terrain:33', 'joueurs_presents:17', 'duree_minutes:17', 'statut:33'],
      ['observations:100'],
    ],
    module4: [
      ['code_materiel:25', 'date_inventaire:25', 'designation_lot:50'],
      ['categorie_sport:38', 'responsable_garde:50', 'quantite_bon_etat:12'],
      ['valeur_estimee:50', 'statut:50'],
      ['observations:100'],
    ],
    module5: [
      ['code_operation:20', 'date_operation:20', 'contributeur_poste:30', 'rubrique_club:30'],
      ['mode_collecte:34', 'montant_attendu:33', 'montant_verse:33'],
      ['reste_a_payer:50', 'statut:50'],
      ['observations:100'],
    ],
  };
  it.each(Object.keys(attendu))('%s', (id) => {
    const lignes = agencementLarge(parId(id).champs);
    expect(lignes.map((l) => l.map((p) => `${p.cle}:${p.ratioPct}`))).toEqual(attendu[id]);
    for (const l of lignes) expect(l.reduce((t, p) => t + p.ratioPct, 0)).toBe(100);
  });

  it('ne descend jamais une part sous 10 %, ni ne reprend au-delà de quatre tours', () => {
    // The excess is only taken back for four rounds: the row may stay over 100.
    expect(partsLigne([100, 5])).toEqual([91, 10]);
    expect(partsLigne([40, 40, 20])).toEqual([40, 40, 20]);
  });
});

describe('agencementTelephone', () => {
  const demis: Record<string, string[]> = {
    module1: [
      'code_joueur',
      'date_arrivee',
      'telephone_joueur',
      'poste_terrain',
      'pied_fort',
      'numero_maillot',
      'buts_saison',
      'statut',
    ],
    module2: [
      'code_match',
      'date_match',
      'terrain_lieu',
      'schema_tactique',
      'buts_pour',
      'buts_contre',
    ],
    module3: ['horaire_terrain', 'joueurs_presents', 'duree_minutes', 'statut'],
    module4: ['code_materiel', 'date_inventaire', 'categorie_sport', 'responsable_garde'],
    module5: ['code_operation', 'date_operation'],
  };
  it.each(Object.keys(demis))('%s avec FCFA', (id) => {
    const module = parId(id);
    const colonnes = agencementTelephone(module.champs, 'FCFA');
    const attendu = Object.fromEntries(
      module.champs.map((c) => [c.cle, demis[id].includes(c.cle) ? 'half' : 'full']),
    );
    expect(colonnes).toEqual(attendu);
  });

  it('place trois nombres courts du même type sur une ligne', () => {
    const champ = (cle: string) => ({ cle, libelle: 'Nb', type: 'entier' as const });
    expect(agencementTelephone([champ('a'), champ('b'), champ('c'), champ('d')], 'FCFA')).toEqual({
      a: 'third',
      b: 'third',
      c: 'third',
      d: 'full',
    });
  });
});
