import { describe, expect, it } from 'vitest';
import type { CompositionMatch } from '../../../documents';
import {
  avertissementsComposition,
  confronterEffectif,
  echangerPostes,
  joueurDeFiche,
  mettreSurBanc,
  placer,
  retirer,
  type JoueurEffectif,
} from './regles-composition';

const j = (
  id: string,
  nom: string,
  numero: number | null,
  statut = 'Titulaire apte',
): JoueurEffectif => ({
  id,
  nom,
  numero,
  statut,
  poste_terrain: 'Milieu récupérateur',
});

const LOUKOULA = j('j9', 'Loukoula', 9);
const NGOMA = j('j1', 'Ngoma', 1, 'Blessé / Repos');
const MABIALA = j('j10', 'Mabiala', 10, 'Suspendu (cartons)');
const BOUANGA = j('j7', 'Bouanga', 10);
const EFFECTIF = [LOUKOULA, NGOMA, MABIALA, BOUANGA];

const vide: CompositionMatch = { schema: '4-3-3 Offensif', titulaires: [], remplacants: [] };
const postes = (c: CompositionMatch) =>
  Object.fromEntries(c.titulaires.map((t) => [t.poste, t.joueur_id]));

describe('placement', () => {
  it.each([
    ['a roster player on a free position', [['j9', 'BU']], { BU: 'j9' }, []],
    [
      'a second player on a held position: the holder goes back to the roster',
      [
        ['j9', 'BU'],
        ['j7', 'BU'],
      ],
      { BU: 'j7' },
      [],
    ],
    [
      'a starter moved onto a held position: the two swap',
      [
        ['j9', 'BU'],
        ['j7', 'MC'],
        ['j9', 'MC'],
      ],
      { MC: 'j9', BU: 'j7' },
      [],
    ],
    [
      'a bench player onto the pitch: he leaves the bench',
      [
        ['j9', 'banc'],
        ['j9', 'GB'],
      ],
      { GB: 'j9' },
      [],
    ],
    [
      'a starter sent to the bench',
      [
        ['j9', 'BU'],
        ['j9', 'banc'],
      ],
      {},
      ['j9'],
    ],
  ] as const)('places %s', (_cas, etapes, attendus, banc) => {
    let c = vide;
    for (const [id, poste] of etapes) {
      const joueur = EFFECTIF.find((x) => x.id === id) as JoueurEffectif;
      c = poste === 'banc' ? mettreSurBanc(c, joueur) : placer(c, joueur, poste);
    }
    expect(postes(c)).toEqual(attendus);
    expect(c.remplacants.map((r) => r.joueur_id)).toEqual(banc);
  });

  it('swaps two positions and removes a player from wherever he is', () => {
    let c = placer(placer(vide, LOUKOULA, 'BU'), BOUANGA, 'MC');
    c = echangerPostes(c, 'BU', 'MC');
    expect(postes(c)).toEqual({ MC: 'j9', BU: 'j7' });
    c = echangerPostes(c, 'MC', 'GB');
    expect(postes(c)).toEqual({ GB: 'j9', BU: 'j7' });
    expect(postes(retirer(c, 'j9'))).toEqual({ BU: 'j7' });
  });
});

describe('avertissements', () => {
  it.each([
    [[LOUKOULA], []],
    [[NGOMA], ['Attention : Ngoma est « Blessé / Repos » et ne devrait pas jouer.']],
    [[MABIALA], ['Attention : Mabiala est « Suspendu (cartons) » et ne devrait pas jouer.']],
    [[LOUKOULA, BOUANGA], []],
  ])('warns about the starters %#', (titulaires, messages) => {
    let c = vide;
    titulaires.forEach((t, i) => (c = placer(c, t, ['BU', 'MC'][i] as string)));
    expect(avertissementsComposition(c, EFFECTIF)).toEqual(messages);
  });

  it('warns about one shirt number worn by a starter and a substitute', () => {
    const c = mettreSurBanc(placer(vide, j('j10', 'Mabiala', 10), 'MC'), BOUANGA);
    expect(avertissementsComposition(c, [...EFFECTIF.filter((x) => x.id !== 'j10')])).toEqual([
      'Attention : le maillot n° 10 est porté par Mabiala et Bouanga.',
    ]);
  });
});

describe('effectif', () => {
  it('drops a deleted player with a message and refreshes names and numbers from the roster', () => {
    const c = mettreSurBanc(placer(vide, LOUKOULA, 'BU'), j('jx', 'Ancien joueur', 4));
    const { composition, messages } = confronterEffectif(c, [
      { ...LOUKOULA, nom: 'Loukoula P.', numero: 11 },
    ]);
    expect(composition.titulaires).toMatchObject([
      { joueur_id: 'j9', nom: 'Loukoula P.', numero: 11, poste: 'BU' },
    ]);
    expect(composition.remplacants).toEqual([]);
    expect(messages).toEqual([
      "Ancien joueur ne figure plus dans l'effectif (fiche supprimée) : retiré de la composition.",
    ]);
  });

  it.each([
    [{ id: 'a', nom_surnom: ' Ibara ', numero_maillot: 7 }, 'Ibara', 7],
    [{ id: 'b', code_joueur: 'JOU-2026-0001', numero_maillot: '' }, 'JOU-2026-0001', null],
    [{ id: 'c' }, 'Joueur sans nom', null],
  ])('reads a roster record %j', (fiche, nom, numero) => {
    expect(joueurDeFiche(fiche)).toMatchObject({ nom, numero });
  });
});
