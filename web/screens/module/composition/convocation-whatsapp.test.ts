import { describe, expect, it } from 'vitest';
import { lireComposition, type CompositionMatch } from '../../../documents';
import { messageConvocation } from './convocation-whatsapp';
import { confronterEffectif, type JoueurEffectif } from './regles-composition';

const effectif: JoueurEffectif[] = [
  { id: 'j9', nom: 'Loukoula', numero: 9, statut: 'Capitaine', poste_terrain: '' },
  { id: 'j1', nom: 'Ngoma', numero: 1, statut: 'Blessé / Repos', poste_terrain: '' },
  { id: 'j7', nom: 'Bouanga', numero: 7, statut: 'Titulaire apte', poste_terrain: '' },
  { id: 'j10', nom: 'Mabiala', numero: 10, statut: 'Suspendu (cartons)', poste_terrain: '' },
  { id: 'jx', nom: 'Sans Numéro', numero: null, statut: 'Titulaire apte', poste_terrain: '' },
];

const compose: CompositionMatch = {
  schema: '4-4-2 Classique',
  // Placed out of order: the message lists them from the goal out.
  titulaires: [
    { joueur_id: 'j9', nom: 'Loukoula', numero: 9, poste_terrain: '', poste: 'ATG' },
    { joueur_id: 'j1', nom: 'Ngoma', numero: 1, poste_terrain: '', poste: 'GB' },
  ],
  remplacants: [{ joueur_id: 'j7', nom: 'Bouanga', numero: 7, poste_terrain: '' }],
};
const vide: CompositionMatch = { schema: '4-4-2 Classique', titulaires: [], remplacants: [] };

const match = {
  // A Saturday.
  date_match: '12/12/2026',
  adversaire_nom: 'Racing Club de Bacongo',
  nom_tournoi: 'Coupe du Chef de quartier',
  terrain_lieu: 'Terrain École A',
  observations: 'Rendez-vous 15h30 au vestiaire',
};

describe('messageConvocation', () => {
  it.each([
    {
      cas: 'la composition : titulaires par poste puis banc, heure lue dans les consignes',
      match,
      composition: compose,
      attendu: [
        '*Convocation — AS Quorvane*',
        'Match contre Racing Club de Bacongo (Coupe du Chef de quartier)',
        'Date : samedi 12/12/2026 · 15h30',
        'Terrain : Terrain École A',
        '',
        '*Titulaires (2) — 4-4-2 Classique*',
        '- GB · n° 1 Ngoma',
        '- ATG · n° 9 Loukoula',
        '',
        '*Remplaçants (1)*',
        '- n° 7 Bouanga',
        '',
        'Merci de confirmer votre présence.',
      ],
    },
    {
      cas: 'sans composition : les joueurs aptes, sans heure ni terrain lisibles',
      match: { date_match: '12/12/2026', adversaire_nom: 'JS Talangaï', terrain_lieu: '' },
      composition: vide,
      attendu: [
        '*Convocation — AS Quorvane*',
        'Match contre JS Talangaï',
        'Date : samedi 12/12/2026 · heure à confirmer',
        'Terrain : terrain à confirmer',
        '',
        '*Joueurs convoqués (3)*',
        '- n° 7 Bouanga',
        '- n° 9 Loukoula',
        '- Sans Numéro',
        '',
        'Merci de confirmer votre présence.',
      ],
    },
    {
      cas: 'une date illisible et un terrain qui porte l’heure',
      match: { date_match: 'dimanche', adversaire_nom: '', terrain_lieu: 'Stade Marchand 9h' },
      composition: { ...vide, remplacants: compose.remplacants },
      attendu: [
        '*Convocation — AS Quorvane*',
        'Match contre adversaire à confirmer',
        'Date : dimanche · 09h00',
        'Terrain : Stade Marchand 9h',
        '',
        '*Titulaires (0) — 4-4-2 Classique*',
        '- aucun titulaire désigné',
        '',
        '*Remplaçants (1)*',
        '- n° 7 Bouanga',
        '',
        'Merci de confirmer votre présence.',
      ],
    },
  ])('$cas', ({ match: m, composition, attendu }) => {
    expect(messageConvocation(m, composition, effectif, 'AS Quorvane').split('\n')).toEqual(
      attendu,
    );
  });

  it('dit quand aucun joueur de l’effectif n’est disponible', () => {
    const inaptes = effectif.filter((j) => j.statut.includes('/') || j.statut.includes('('));
    expect(messageConvocation(match, vide, inaptes, '')).toContain(
      '*Joueurs convoqués (0)*\n- aucun joueur disponible dans l’effectif',
    );
  });
});

describe('convocation from a stored line-up that no longer fits', () => {
  // As the editor does it: the stored value read for the match's scheme,
  // then checked against today's roster, then the message.
  const depuisStockee = (stockee: unknown, schema: unknown) => {
    const lue = lireComposition(stockee, schema);
    const confrontee = confronterEffectif(lue.composition, effectif);
    return {
      messages: [...lue.messages, ...confrontee.messages],
      lignes: messageConvocation(match, confrontee.composition, effectif, 'AS').split('\n'),
    };
  };
  it.each([
    {
      cas: 'a player whose sheet was deleted is left out and named',
      stockee: {
        titulaires: [
          { joueur_id: 'j1', nom: 'Ngoma', numero: 1, poste: 'GB' },
          { joueur_id: 'parti', nom: 'Ancien', numero: 5, poste: 'DG' },
        ],
        remplacants: [{ joueur_id: 'parti2', nom: 'Autre ancien', numero: 6 }],
      },
      schema: '4-4-2 Classique',
      messages: [
        "Ancien ne figure plus dans l'effectif (fiche supprimée) : retiré de la composition.",
        "Autre ancien ne figure plus dans l'effectif (fiche supprimée) : retiré de la composition.",
      ],
      joueurs: ['*Titulaires (1) — 4-4-2 Classique*', '- GB · n° 1 Ngoma', '- aucun remplaçant'],
      absents: ['Ancien'],
    },
    {
      cas: 'a scheme the catalogue lacks gives the default pitch, a lost position the bench',
      stockee: {
        titulaires: [
          { joueur_id: 'j1', nom: 'Ngoma', numero: 1, poste: 'GB' },
          { joueur_id: 'j9', nom: 'Loukoula', numero: 9, poste: 'ATG' },
        ],
      },
      schema: '5-4-1 Catenaccio',
      messages: [
        'Schéma tactique « 5-4-1 Catenaccio » inconnu : le terrain est dessiné en 4-3-3 Offensif.',
        "Loukoula passe sur le banc : son poste n'existe pas en 4-3-3 Offensif.",
      ],
      joueurs: ['*Titulaires (1) — 4-3-3 Offensif*', '- GB · n° 1 Ngoma', '- n° 9 Loukoula'],
      absents: [],
    },
    {
      cas: 'an unreadable line-up calls up the fit players',
      stockee: 'pas une composition',
      schema: '',
      messages: ['Aucun schéma tactique sur ce match : le terrain est dessiné en 4-3-3 Offensif.'],
      joueurs: ['*Joueurs convoqués (3)*', '- n° 7 Bouanga'],
      absents: ['Ngoma', 'Mabiala'],
    },
  ])('$cas', ({ stockee, schema, messages, joueurs, absents }) => {
    const r = depuisStockee(stockee, schema);
    expect(r.messages).toEqual(messages);
    for (const l of joueurs) expect(r.lignes).toContain(l);
    for (const nom of absents) expect(r.lignes.join('\n')).not.toContain(nom);
  });
});
