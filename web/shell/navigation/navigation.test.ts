import { describe, expect, it } from 'vitest';
import { depiler, empiler, memeEntree, TAILLE_MAX_PILE, type EntreeNavigation } from './pile';
import { permissionsRole } from '../../security';
import type { IdEcran } from '../../types';
import { ecranAutorise, ligneEcran, tableEcrans } from './table-ecrans';

describe('pile de navigation', () => {
  it('compares entries with missing members as empty text', () => {
    expect(
      memeEntree(
        { ecran: 'module', moduleId: 'module1' },
        { ecran: 'module', moduleId: 'module1', sousRubrique: '' },
      ),
    ).toBe(true);
    expect(
      memeEntree(
        { ecran: 'module', moduleId: 'module1' },
        { ecran: 'module', moduleId: 'module2' },
      ),
    ).toBe(false);
  });

  it('does not grow when the destination is the entry being left', () => {
    const pile = empiler([], { ecran: 'aide' }, { ecran: 'aide' });
    expect(pile).toEqual([]);
  });

  it('keeps only the 40 most recent entries and Back then ends on home', () => {
    let pile: EntreeNavigation[] = [];
    let courante: EntreeNavigation = { ecran: 'accueil' };
    for (let i = 0; i < 50; i += 1) {
      const destination: EntreeNavigation = {
        ecran: 'module',
        moduleId: `module${(i % 5) + 1}`,
        sousRubrique: String(i),
      };
      pile = empiler(pile, courante, destination);
      courante = destination;
    }
    expect(pile).toHaveLength(TAILLE_MAX_PILE);
    expect(pile[0].sousRubrique).toBe('9');
    let pas = 0;
    for (let r = depiler(pile, courante); r; r = depiler(pile, courante)) {
      pile = r.nouvellePile;
      courante = r.precedent;
      pas += 1;
    }
    expect(courante).toEqual({ ecran: 'accueil' });
    // 40 entries, then the sub-section of the oldest is dropped, then home.
    expect(pas).toBe(TAILLE_MAX_PILE + 2);
  });

  it.each([
    [{ ecran: 'accueil' }, null],
    [{ ecran: 'aide' }, { ecran: 'accueil' }],
    [
      { ecran: 'module', moduleId: 'module3', sousRubrique: 'formulaire' },
      { ecran: 'module', moduleId: 'module3' },
    ],
  ] as const)('pops an empty stack from %o', (courante, attendu) => {
    const r = depiler([], courante as EntreeNavigation);
    expect(r ? r.precedent : null).toEqual(attendu);
  });

  it('pops the last entry of a non-empty stack', () => {
    const r = depiler([{ ecran: 'accueil' }, { ecran: 'aide' }], { ecran: 'apropos' });
    expect(r).toEqual({ precedent: { ecran: 'aide' }, nouvellePile: [{ ecran: 'accueil' }] });
  });
});

describe('table des écrans', () => {
  it('shows the bottom bar only on home and module screens', () => {
    expect(tableEcrans.filter((l) => l.afficherBarreInferieure).map((l) => l.ecran)).toEqual([
      'accueil',
      'module',
    ]);
    expect(ligneEcran('journal').titreDefaut).toBe("Journal d'audit SHA-256");
  });

  const ECRANS: IdEcran[] = ['parametres', 'mises_a_jour', 'equipe', 'journal', 'formation'];
  it.each([
    ['proprietaire', false, ['parametres', 'mises_a_jour', 'equipe', 'journal', 'formation']],
    ['gestionnaire', false, ['mises_a_jour', 'journal', 'formation']],
    ['operateur', false, ['mises_a_jour', 'formation']],
    ['inconnu', false, ['mises_a_jour', 'formation']],
    ['proprietaire', true, ['formation']],
  ] as const)('lets a %s (collaborator device: %s) open %o', (role, collaborateur, attendus) => {
    const permissions = permissionsRole(role);
    expect(ECRANS.filter((e) => ecranAutorise(e, permissions, collaborateur))).toEqual(attendus);
  });
});
