import { describe, expect, it } from 'vitest';
import {
  ETAT_NAVIGATION_INITIAL,
  reduireNavigation,
  type ActionNavigation,
  type EtatNavigation,
} from './reducteur';

const sur = (etat: Partial<EtatNavigation>): EtatNavigation => ({
  ...ETAT_NAVIGATION_INITIAL,
  ...etat,
});

describe('navigation sous garde des modifications', () => {
  it.each<{ cas: string; depart: Partial<EtatNavigation>; action: ActionNavigation }>([
    {
      cas: 'un autre module',
      depart: { ecran: 'module', moduleId: 'module1', sousVue: 'formulaire' },
      action: { type: 'ouvrirModule', moduleId: 'module2', modifie: true },
    },
    {
      cas: 'un autre écran',
      depart: { ecran: 'module', sousVue: 'formulaire', tiroirModules: true },
      action: { type: 'naviguer', ecran: 'aide', parametres: {}, modifie: true },
    },
    {
      cas: 'Retour',
      depart: { ecran: 'module', pile: [{ ecran: 'aide' }] },
      action: { type: 'retour', modifie: true },
    },
  ])('$cas attend la confirmation, puis « Quitter » y va', ({ depart, action }) => {
    const retenue = reduireNavigation(sur(depart), action);
    expect(retenue.etat).toMatchObject({
      ecran: depart.ecran,
      enAttente: expect.objectContaining({ type: action.type }),
      tiroirModules: false,
      tiroirPlus: false,
    });
    expect(retenue.effets).toEqual({ hautDePage: false, recompter: false, leverGarde: false });

    const { modifie: _modifie, ...libre } = action as ActionNavigation & { modifie: boolean };
    const directe = reduireNavigation(sur(depart), {
      ...libre,
      modifie: false,
    } as ActionNavigation);
    const quittee = reduireNavigation(retenue.etat, { type: 'quitterSaisie' });
    expect(quittee.etat).toEqual({ ...directe.etat, tiroirModules: false });
    expect(quittee.effets).toEqual({ ...directe.effets, leverGarde: true });

    const restee = reduireNavigation(retenue.etat, { type: 'resterSurSaisie' });
    expect(restee.etat).toEqual({ ...sur(depart), tiroirModules: false, enAttente: null });
  });

  it('laisse sur place ce qui ne mène nulle part, sans rien demander', () => {
    const accueil = sur({});
    expect(reduireNavigation(accueil, { type: 'retour', modifie: true }).etat).toBe(accueil);
    const parametres = sur({ ecran: 'parametres', pile: [{ ecran: 'accueil' }] });
    const meme = reduireNavigation(parametres, {
      type: 'naviguer',
      ecran: 'parametres',
      parametres: {},
      modifie: true,
    });
    expect(meme.etat.enAttente).toBeNull();
    expect(meme.etat.pile).toEqual(parametres.pile);
  });

  it('rouvre en formation le module affiché sur sa liste, sans empiler', () => {
    const depart = sur({ ecran: 'module', moduleId: 'module2', sousVue: 'fiche', pile: [] });
    const r = reduireNavigation(depart, {
      type: 'demarrerEntrainement',
      moduleId: 'module2',
      modifie: false,
    });
    expect(r.etat).toMatchObject({
      modeFormation: true,
      sousVue: 'liste',
      ouvertures: depart.ouvertures + 1,
      pile: [],
    });
    expect(r.effets.leverGarde).toBe(true);
  });

  it('recompte en revenant à l’accueil par Retour', () => {
    const r = reduireNavigation(sur({ ecran: 'journal' }), { type: 'retour', modifie: false });
    expect(r.etat.ecran).toBe('accueil');
    expect(r.effets).toEqual({ hautDePage: true, recompter: true, leverGarde: false });
  });
});
