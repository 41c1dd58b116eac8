// The navigation state of one shell: the reducer's state held outside React
// so that every action reads the state as it is now (a window listener, a
// confirmation dialog, a timer) and runs its side effects in the same event;
// React draws the result through a plain state update.
import { useEffect, useMemo, useState } from 'react';
import type {
  ContexteNavigation,
  GardeModifications,
  IdEcran,
  ParametresNavigation,
} from '../../types';
import {
  ETAT_NAVIGATION_INITIAL,
  reduireNavigation,
  type ActionNavigation,
  type EtatNavigation,
} from './reducteur';

export interface EffetsExterieurs {
  recompter(): void;
  /** Closes the most recent overlay (a viewer, a dialog); false when none is open. */
  fermerDessus(): boolean;
}

function hautDePage(): void {
  try {
    window.scrollTo({ top: 0, left: 0, behavior: 'instant' as ScrollBehavior });
  } catch {
    window.scrollTo(0, 0);
  }
}

export class NavigationCoquille {
  private etat: EtatNavigation = ETAT_NAVIGATION_INITIAL;
  private readonly abonnes = new Set<() => void>();
  /** The question the form on screen answers: does it hold unsaved changes? */
  private garde: GardeModifications | null = null;

  constructor(private readonly exterieur: EffetsExterieurs) {}

  readonly lire = (): EtatNavigation => this.etat;

  readonly abonner = (rappel: () => void): (() => void) => {
    this.abonnes.add(rappel);
    return () => this.abonnes.delete(rappel);
  };

  readonly definirGarde = (garde: GardeModifications | null): void => {
    this.garde = garde;
  };

  /** Asked at the moment of the move, so a form's latest state counts. */
  modifie(): boolean {
    return this.garde?.() === true;
  }

  fermerDessus(): boolean {
    return this.exterieur.fermerDessus();
  }

  envoyer(action: ActionNavigation): void {
    const { etat, effets } = reduireNavigation(this.etat, action);
    if (effets.leverGarde) this.garde = null;
    if (etat !== this.etat) {
      this.etat = etat;
      for (const rappel of this.abonnes) rappel();
    }
    if (effets.hautDePage) hautDePage();
    if (effets.recompter) this.exterieur.recompter();
  }
}

export interface Navigation {
  etat: EtatNavigation;
  /** What screens see. */
  contexte: ContexteNavigation;
  envoyer(action: ActionNavigation): void;
}

/**
 * `autorise`: whether this account, on this device, may open a screen; a
 * refused screen is silently not opened.
 */
export function useNavigationCoquille(
  nav: NavigationCoquille,
  autorise: (ecran: IdEcran) => boolean,
): Navigation {
  // A plain state update rather than useSyncExternalStore: the store's
  // changes then render in the same pass as the session's (unlocking moves
  // to home and opens the session at once), not in a synchronous pass of
  // their own ahead of it.
  const [etat, setEtat] = useState(nav.lire);
  useEffect(() => {
    setEtat(nav.lire());
    return nav.abonner(() => setEtat(nav.lire()));
  }, [nav]);
  const actions = useMemo(
    () => ({
      naviguer: (ecran: IdEcran, parametres: ParametresNavigation = {}) => {
        if (ecran !== 'module' && !autorise(ecran)) return;
        nav.envoyer({ type: 'naviguer', ecran, parametres, modifie: nav.modifie() });
      },
      ouvrirModule: (moduleId: string) =>
        nav.envoyer({ type: 'ouvrirModule', moduleId, modifie: nav.modifie() }),
      // Back: the most recent overlay first, then the navigation history.
      retour: () => {
        if (nav.fermerDessus()) return;
        nav.envoyer({ type: 'retour', modifie: nav.modifie() });
      },
      definirGardeModifications: nav.definirGarde,
      signalerSousVue: (nom: string) => nav.envoyer({ type: 'sousVue', nom }),
      demarrerEntrainement: (moduleId: string) =>
        nav.envoyer({ type: 'demarrerEntrainement', moduleId, modifie: nav.modifie() }),
      quitterModeFormation: () => nav.envoyer({ type: 'quitterFormation', modifie: nav.modifie() }),
    }),
    [nav, autorise],
  );
  const { ecran, moduleId, modeFormation } = etat;
  const contexte = useMemo<ContexteNavigation>(
    () => ({ ...actions, ecran, moduleId, modeFormation }),
    [actions, ecran, moduleId, modeFormation],
  );
  const envoyer = useMemo(() => (action: ActionNavigation) => nav.envoyer(action), [nav]);
  return { etat, contexte, envoyer };
}
