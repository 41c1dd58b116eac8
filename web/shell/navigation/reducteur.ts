// Every move between screens as one pure reducer over the back stack: open a
// module, go to a screen, Back, training mode, the unsaved-changes guard and
// the two drawers. The reducer also says which side effects the move calls
// for (scroll to the top, recount, forget the form's guard), so the caller
// runs them in the same event, before the new screen draws.
import { catalogueModules } from '../../core';
import type { IdEcran, ParametresNavigation } from '../../types';
import { depiler, empiler, entreePour, type EntreeNavigation } from './pile';

/** A move that a form with unsaved changes holds back until the user confirms. */
export type DeplacementGarde =
  | { type: 'ouvrirModule'; moduleId: string }
  | { type: 'naviguer'; ecran: IdEcran; parametres: ParametresNavigation }
  | { type: 'retour' }
  | { type: 'demarrerEntrainement'; moduleId: string }
  | { type: 'quitterFormation' };

export type ActionNavigation =
  /** `modifie`: the form on screen holds unsaved changes. */
  | (DeplacementGarde & { modifie: boolean })
  | { type: 'quitterSaisie' }
  | { type: 'resterSurSaisie' }
  | { type: 'sousVue'; nom: string }
  /** A session opens (PIN, owner creation, team sign-in): home with an empty stack. */
  | { type: 'accueilSession'; recompter: boolean }
  | { type: 'verrouillage' }
  | { type: 'basculerTiroirModules' }
  | { type: 'basculerTiroirPlus' }
  | { type: 'fermerTiroirs' };

export interface EtatNavigation {
  ecran: IdEcran;
  moduleId: string;
  /** Reported by the module view; "liste" when its list is shown. */
  sousVue: string;
  pile: readonly EntreeNavigation[];
  /** Bumped on every module opening, so the view shows its list even for the module on screen. */
  ouvertures: number;
  /** For this run only: a restart always comes back to real data. */
  modeFormation: boolean;
  enAttente: DeplacementGarde | null;
  tiroirModules: boolean;
  tiroirPlus: boolean;
}

export interface EffetsNavigation {
  hautDePage: boolean;
  recompter: boolean;
  /** The form left behind no longer guards anything. */
  leverGarde: boolean;
}

export interface Transition {
  etat: EtatNavigation;
  effets: EffetsNavigation;
}

export const ETAT_NAVIGATION_INITIAL: EtatNavigation = {
  ecran: 'accueil',
  moduleId: catalogueModules[0].id,
  sousVue: 'liste',
  pile: [],
  ouvertures: 0,
  modeFormation: false,
  enAttente: null,
  tiroirModules: false,
  tiroirPlus: false,
};

const SANS_EFFET: EffetsNavigation = { hautDePage: false, recompter: false, leverGarde: false };

function fermes(etat: EtatNavigation): EtatNavigation {
  return etat.tiroirModules || etat.tiroirPlus
    ? { ...etat, tiroirModules: false, tiroirPlus: false }
    : etat;
}

function ouvrirModule(etat: EtatNavigation, moduleId: string): Transition {
  const courante = entreePour(etat.ecran, etat.moduleId);
  return {
    etat: {
      ...fermes(etat),
      pile: empiler(etat.pile, courante, { ecran: 'module', moduleId }),
      sousVue: 'liste',
      ouvertures: etat.ouvertures + 1,
      moduleId,
      ecran: 'module',
    },
    effets: { hautDePage: true, recompter: false, leverGarde: true },
  };
}

/** The move itself, once the guard has let it through; null when it does nothing. */
function deplacer(etat: EtatNavigation, d: DeplacementGarde): Transition | null {
  switch (d.type) {
    case 'ouvrirModule':
      return ouvrirModule(etat, d.moduleId);
    case 'naviguer': {
      if (d.ecran === 'module') return ouvrirModule(etat, d.parametres.moduleId ?? etat.moduleId);
      const courante = entreePour(etat.ecran, etat.moduleId);
      const destination = entreePour(d.ecran, etat.moduleId, d.parametres.sousRubrique);
      const accueil = d.ecran === 'accueil';
      return {
        etat: {
          ...fermes(etat),
          pile:
            d.parametres.reinitialiser || accueil ? [] : empiler(etat.pile, courante, destination),
          ecran: d.ecran,
        },
        effets: { hautDePage: true, recompter: accueil, leverGarde: false },
      };
    }
    case 'retour': {
      const r = depiler(etat.pile, entreePour(etat.ecran, etat.moduleId));
      if (!r) return null;
      const versModule = r.precedent.ecran === 'module';
      return {
        etat: {
          ...etat,
          pile: r.nouvellePile,
          moduleId: versModule && r.precedent.moduleId ? r.precedent.moduleId : etat.moduleId,
          sousVue: versModule ? 'liste' : etat.sousVue,
          ecran: r.precedent.ecran,
        },
        effets: {
          hautDePage: true,
          recompter: r.precedent.ecran === 'accueil',
          leverGarde: false,
        },
      };
    }
    case 'demarrerEntrainement': {
      const enFormation = { ...etat, modeFormation: true };
      // Already on this module: the view reloads as a training view in place.
      if (etat.ecran === 'module' && d.moduleId === etat.moduleId) {
        return {
          etat: { ...enFormation, sousVue: 'liste', ouvertures: etat.ouvertures + 1 },
          effets: { hautDePage: true, recompter: false, leverGarde: true },
        };
      }
      return ouvrirModule(enFormation, d.moduleId);
    }
    case 'quitterFormation': {
      const surModule = etat.ecran === 'module';
      return {
        etat: { ...etat, modeFormation: false, sousVue: surModule ? 'liste' : etat.sousVue },
        effets: { hautDePage: false, recompter: true, leverGarde: surModule },
      };
    }
  }
}

/** Whether unsaved changes hold this move back: staying on the same screen keeps them where they are. */
function retenu(etat: EtatNavigation, d: DeplacementGarde): boolean {
  return !(d.type === 'naviguer' && d.ecran !== 'module' && d.ecran === etat.ecran);
}

export function reduireNavigation(etat: EtatNavigation, action: ActionNavigation): Transition {
  const rien = { etat, effets: SANS_EFFET };
  switch (action.type) {
    case 'quitterSaisie': {
      if (!etat.enAttente) return rien;
      const suite = deplacer({ ...etat, enAttente: null }, etat.enAttente);
      const base = suite ?? { etat: { ...etat, enAttente: null }, effets: SANS_EFFET };
      return { etat: base.etat, effets: { ...base.effets, leverGarde: true } };
    }
    case 'resterSurSaisie':
      return etat.enAttente ? { etat: { ...etat, enAttente: null }, effets: SANS_EFFET } : rien;
    case 'sousVue':
      return etat.sousVue === action.nom
        ? rien
        : { etat: { ...etat, sousVue: action.nom }, effets: SANS_EFFET };
    case 'accueilSession':
      return {
        etat: { ...etat, pile: [], ecran: 'accueil' },
        effets: { hautDePage: true, recompter: action.recompter, leverGarde: false },
      };
    case 'verrouillage':
      return { etat: { ...fermes(etat), enAttente: null }, effets: SANS_EFFET };
    case 'basculerTiroirModules':
      return {
        etat: { ...etat, tiroirModules: !etat.tiroirModules, tiroirPlus: false },
        effets: SANS_EFFET,
      };
    case 'basculerTiroirPlus':
      return {
        etat: { ...etat, tiroirPlus: !etat.tiroirPlus, tiroirModules: false },
        effets: SANS_EFFET,
      };
    case 'fermerTiroirs':
      return { etat: fermes(etat), effets: SANS_EFFET };
    default: {
      const { modifie, ...deplacement } = action;
      // Back with nowhere to go does nothing, and asks nothing.
      const suite = deplacer(etat, deplacement);
      if (!suite) return rien;
      if (modifie && retenu(etat, deplacement)) {
        return { etat: { ...fermes(etat), enAttente: deplacement }, effets: SANS_EFFET };
      }
      return suite;
    }
  }
}
