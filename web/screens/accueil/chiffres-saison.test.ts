import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { catalogueModules, enregistrerFiche, genererExemples, type ValeursFiche } from '../../core';
import { viderBaseEssai } from '../../core/base-essai.fixture';
import { sourceLocale } from '../module';
import {
  calculerChiffresAccueil,
  joursEntre,
  lireDateFr,
  texteJoursRestants,
  type ChiffresAccueil,
} from './chiffres-saison';

// Thursday 3 December 2026, mid-afternoon.
const MAINTENANT = new Date(2026, 11, 3, 15, 30);

const match = (date: string, statut: string, pour = 0, contre = 0, plus: ValeursFiche = {}) => ({
  date_match: date,
  adversaire_nom: `Adversaire du ${date}`,
  nom_tournoi: 'Tournoi inter-quartiers',
  terrain_lieu: 'Terrain École A',
  schema_tactique: '4-3-3 Offensif',
  buts_pour: pour,
  buts_contre: contre,
  statut,
  ...plus,
});

const caisse = (rubrique: string, verse: number, mode = 'Espèces main propre') => ({
  date_operation: '01/11/2026',
  contributeur_poste: rubrique,
  rubrique_club: rubrique,
  mode_collecte: mode,
  montant_attendu: verse,
  montant_verse: verse,
  statut: 'Encaissé / Payé',
});

type Stock = Partial<Record<string, ValeursFiche[]>>;

/** Records saved through the store, read back as the home reads them. */
async function chiffresStockes(stock: Stock, formation: Stock = {}): Promise<ChiffresAccueil> {
  for (const [table, fiches] of Object.entries(stock)) {
    for (const f of fiches ?? []) await enregistrerFiche(table, f, 'proprietaire');
  }
  for (const [table, fiches] of Object.entries(formation)) {
    for (const f of fiches ?? []) await enregistrerFiche(table, f, 'proprietaire', true);
  }
  const lus = await Promise.all(catalogueModules.map((m) => sourceLocale.lire(m, false)));
  return calculerChiffresAccueil(
    Object.fromEntries(catalogueModules.map((m, i) => [m.table, lus[i]])),
    MAINTENANT,
  );
}

beforeEach(viderBaseEssai);

describe('chiffres de la saison', () => {
  it('gives empty figures on a device with no match at all', async () => {
    const c = await chiffresStockes({});
    expect(c.prochainMatch).toBeNull();
    expect(c.prochaineSeance).toBeNull();
    expect(c.derniersResultats).toEqual([]);
    expect(c.bilan).toEqual({
      joues: 0,
      victoires: 0,
      nuls: 0,
      defaites: 0,
      butsPour: 0,
      butsContre: 0,
    });
    expect(c.caisse).toEqual({ recettes: 0, depenses: 0, solde: 0 });
    expect(c.exemplesSeulement).toBe(false);
  });

  it('leaves the examples out, and says that only examples are stored', async () => {
    await genererExemples('proprietaire');
    const c = await chiffresStockes({});
    expect(c.exemplesSeulement).toBe(true);
    expect(c.bilan.joues).toBe(0);
    expect(c.prochainMatch).toBeNull();
    expect(c.buteurs).toEqual([]);
    expect(c.indisponibles).toEqual([]);
    expect(c.aRenouveler).toEqual([]);
  });

  it('leaves training records out', async () => {
    const c = await chiffresStockes(
      {},
      { matchs_tournois_foot: [match('20/11/2026', 'Victoire', 3, 0)] },
    );
    expect(c.bilan.joues).toBe(0);
    expect(c.exemplesSeulement).toBe(false);
  });

  it.each([
    ['Victoire', 2, 1, 'V', false, [1, 0, 0]],
    ['Match nul', 1, 1, 'N', false, [0, 1, 0]],
    ['Qualification TAB', 1, 1, 'N', true, [0, 1, 0]],
    ['Défaite', 0, 3, 'D', false, [0, 0, 1]],
  ] as const)('counts a match "%s" %i-%i as %s', async (statut, pour, contre, lettre, tab, vnd) => {
    const c = await chiffresStockes({
      matchs_tournois_foot: [match('22/11/2026', statut, pour, contre)],
    });
    expect(c.derniersResultats).toMatchObject([
      { lettre, tab, butsPour: pour, butsContre: contre },
    ]);
    expect([c.bilan.victoires, c.bilan.nuls, c.bilan.defaites]).toEqual(vnd);
    expect(c.bilan).toMatchObject({ joues: 1, butsPour: pour, butsContre: contre });
  });

  it('takes the nearest future fixture as next, and never counts it as played', async () => {
    const c = await chiffresStockes({
      matchs_tournois_foot: [
        match('13/12/2026', 'À disputer'),
        match('06/12/2026', 'À disputer', 0, 0, { adversaire_nom: 'Racing Club de Bacongo' }),
        // Passed without a result: neither next nor played.
        match('29/11/2026', 'À disputer'),
        match('03/12/2026', 'Victoire', 1, 0),
      ],
    });
    expect(c.prochainMatch).toMatchObject({
      date: '06/12/2026',
      adversaire: 'Racing Club de Bacongo',
      terrain: 'Terrain École A',
      competition: 'Tournoi inter-quartiers',
      joursRestants: 3,
    });
    expect(c.bilan).toMatchObject({ joues: 1, victoires: 1 });
  });

  it('keeps the five latest results, latest first, by date and not by entry order', async () => {
    const dates = ['01/10/2026', '15/11/2026', '08/10/2026', '22/11/2026', '01/11/2026'];
    const c = await chiffresStockes({
      matchs_tournois_foot: [
        ...dates.map((d) => match(d, 'Victoire', 1, 0)),
        match('24/09/2026', 'Défaite', 0, 2),
      ],
    });
    expect(c.derniersResultats.map((r) => r.date)).toEqual([
      '22/11/2026',
      '15/11/2026',
      '01/11/2026',
      '08/10/2026',
      '01/10/2026',
    ]);
    expect(c.bilan).toMatchObject({ joues: 6, victoires: 5, defaites: 1, butsContre: 2 });
  });

  it('splits cash into received and spent, and keeps gifts in kind out of the box', async () => {
    const c = await chiffresStockes({
      caisse_quorvane: [
        caisse('Cotisation eau & transport', 15000),
        caisse('Don Parrain / Ancien', 50000),
        caisse('Achat ballons / pharmacie', 12000),
        caisse("Collation d'après-match", 3000),
        caisse('Don Parrain / Ancien', 40000, 'Don en nature valorisé'),
      ],
    });
    expect(c.caisse).toEqual({ recettes: 65000, depenses: 15000, solde: 50000 });
  });

  it('names the players who cannot play, the scorers and the kit to renew', async () => {
    const joueur = (nom: string, statut: string, buts: number, numero: number) => ({
      nom_surnom: nom,
      statut,
      buts_saison: buts,
      numero_maillot: numero,
      poste_terrain: 'Milieu récupérateur',
    });
    const c = await chiffresStockes({
      joueurs_quorvane: [
        joueur('Ngoma', 'Blessé / Repos', 0, 1),
        joueur('Loukoula', 'Capitaine', 14, 9),
        joueur('Mabiala', 'Suspendu (cartons)', 7, 10),
        joueur('Bouanga', 'Titulaire apte', 3, 7),
      ],
      materiel_quorvane: [
        { designation_lot: 'Trousse de soins', statut: 'À renouveler', quantite_bon_etat: 1 },
        { designation_lot: 'Ballons', statut: 'Complet & Propre', quantite_bon_etat: 5 },
      ],
    });
    expect(c.indisponibles.map((j) => [j.nom, j.statut])).toEqual([
      ['Mabiala', 'Suspendu (cartons)'],
      ['Ngoma', 'Blessé / Repos'],
    ]);
    expect(c.buteurs.map((b) => [b.nom, b.buts])).toEqual([
      ['Loukoula', 14],
      ['Mabiala', 7],
      ['Bouanga', 3],
    ]);
    expect(c.aRenouveler.map((m) => m.designation)).toEqual(['Trousse de soins']);
  });

  it('charts the last ten sessions held, oldest first, and finds the next one', async () => {
    const seance = (jour: number, statut: string, presents: number) => ({
      date_seance: `${String(jour).padStart(2, '0')}/11/2026`,
      statut,
      joueurs_presents: presents,
      theme_travail: 'Physique & Endurance',
      horaire_terrain: '16h30 · Terrain École A',
    });
    const faites = Array.from({ length: 12 }, (_, i) => seance(i + 1, 'Effectuée', 10 + i));
    const c = await chiffresStockes({
      seances_entrainement_foot: [
        ...faites,
        seance(20, 'Terrain impraticable', 0),
        { ...seance(1, 'Programmée', 0), date_seance: '05/12/2026' },
      ],
    });
    expect(c.presences.map((p) => p.presents)).toEqual([12, 13, 14, 15, 16, 17, 18, 19, 20, 21]);
    expect(c.prochaineSeance).toMatchObject({ date: '05/12/2026', joursRestants: 2 });
  });
});

describe('dates du tableau de bord', () => {
  it.each([
    ['06/12/2026', true],
    ['31/02/2026', false],
    ['2026-12-06', false],
    ['', false],
  ])('reads "%s" as a date: %s', (texte, valide) => {
    expect(lireDateFr(texte) !== null).toBe(valide);
  });

  it.each([
    ['03/12/2026', 0, "aujourd'hui"],
    ['04/12/2026', 1, 'demain'],
    ['01/01/2027', 29, 'dans 29 jours'],
  ])('counts %s as %i day(s) away', (date, jours, mots) => {
    const d = lireDateFr(date);
    expect(d).not.toBeNull();
    expect(joursEntre(MAINTENANT, d as Date)).toBe(jours);
    expect(texteJoursRestants(jours)).toBe(mots);
  });
});
