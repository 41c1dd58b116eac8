import { describe, expect, it } from 'vitest';
import { evenementsOuverts } from './evenements-ouverts';

describe('events open to answers', () => {
  it('lists matches to play and planned sessions from today, soonest first', () => {
    const tables = {
      matchs_tournois_foot: [
        { id: 'm-loin', statut: 'À disputer', date_match: '20/02/2027', adversaire_nom: 'AS Loin' },
        { id: 'm-joue', statut: 'Victoire', date_match: '10/01/2027', adversaire_nom: 'FC Joué' },
        { id: 'm-hier', statut: 'À disputer', date_match: '03/01/2027', adversaire_nom: 'FC Hier' },
        { id: 'm-jour', statut: 'À disputer', date_match: '04/01/2027', adversaire_nom: 'FC Jour' },
        { id: 'm-formation', statut: 'À disputer', date_match: '05/01/2027', est_formation: true },
      ],
      seances_entrainement_foot: [
        { id: 's1', statut: 'Programmée', date_seance: '06/01/2027', theme_travail: 'Finition' },
        { id: 's2', statut: 'Effectuée', date_seance: '06/01/2027' },
      ],
    };
    expect(evenementsOuverts(tables, 20270104)).toEqual([
      { table: 'matchs_tournois_foot', id: 'm-jour', titre: 'Match · 04/01/2027 · FC Jour' },
      { table: 'seances_entrainement_foot', id: 's1', titre: 'Séance · 06/01/2027 · Finition' },
      { table: 'matchs_tournois_foot', id: 'm-loin', titre: 'Match · 20/02/2027 · AS Loin' },
    ]);
  });
});
