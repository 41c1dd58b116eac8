// The contexts that carry the shell's state to the screens, one per kind of
// change: the session (account, club, counts, team), navigation (screen,
// module, training mode) and the look. A screen reads only the ones it
// needs, so moving between screens does not redraw a screen that reads the
// session only, and switching the theme redraws only what reads the look.
import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { permissionsRole } from '../security';
import {
  STRUCTURE_DEFAUT,
  type ContexteApparence,
  type ContexteApplication,
  type ContexteNavigation,
  type ContexteSession,
} from '../types';

const inerte = (): void => undefined;

export const SESSION_PAR_DEFAUT: ContexteSession = {
  session: null,
  permissions: permissionsRole(null),
  structure: { ...STRUCTURE_DEFAUT, niveaux: [] },
  devise: STRUCTURE_DEFAUT.devise,
  estAppareilCollaborateur: false,
  comptes: {},
  signalerDonneesModifiees: inerte,
  definirStructure: inerte,
  verrouiller: inerte,
  rappelMaj: false,
  signalerVerificationMaj: inerte,
  collaborateurEnLigne: true,
  ajouterConflits: inerte,
  messageEquipe: '',
  definirMessageEquipe: inerte,
};

export const NAVIGATION_PAR_DEFAUT: ContexteNavigation = {
  ecran: 'accueil',
  moduleId: 'module1',
  modeFormation: false,
  naviguer: inerte,
  ouvrirModule: inerte,
  retour: inerte,
  definirGardeModifications: inerte,
  signalerSousVue: inerte,
  demarrerEntrainement: inerte,
  quitterModeFormation: inerte,
};

export const APPARENCE_PAR_DEFAUT: ContexteApparence = {
  theme: 'clair',
  estTelephone: false,
  reglagesAffichage: { hauteurChampPx: 44, espacementLibellePx: 8 },
  basculerTheme: inerte,
  appliquerReglagesAffichage: inerte,
};

export const VALEUR_PAR_DEFAUT: ContexteApplication = {
  ...SESSION_PAR_DEFAUT,
  ...NAVIGATION_PAR_DEFAUT,
  ...APPARENCE_PAR_DEFAUT,
};

export const ContexteSessionApp = createContext<ContexteSession>(SESSION_PAR_DEFAUT);
export const ContexteNavigationApp = createContext<ContexteNavigation>(NAVIGATION_PAR_DEFAUT);
export const ContexteApparenceApp = createContext<ContexteApparence>(APPARENCE_PAR_DEFAUT);

export function useSession(): ContexteSession {
  return useContext(ContexteSessionApp);
}

export function useNavigation(): ContexteNavigation {
  return useContext(ContexteNavigationApp);
}

export function useApparence(): ContexteApparence {
  return useContext(ContexteApparenceApp);
}

/** Picks the members of `modele` out of `valeur`. */
function extraire<T extends object>(modele: T, valeur: Partial<ContexteApplication>): T {
  const sortie = { ...modele };
  for (const cle of Object.keys(modele) as (keyof T)[]) {
    if (cle in valeur) sortie[cle] = (valeur as T)[cle];
  }
  return sortie;
}

/**
 * The three contexts from one flat value, missing members taken from the
 * defaults: for a screen shown on its own (tests, previews). The shell
 * provides the three contexts separately.
 */
export function FournisseurApplication({
  valeur,
  children,
}: {
  valeur: Partial<ContexteApplication>;
  children: ReactNode;
}) {
  const session = useMemo(() => extraire(SESSION_PAR_DEFAUT, valeur), [valeur]);
  const navigation = useMemo(() => extraire(NAVIGATION_PAR_DEFAUT, valeur), [valeur]);
  const apparence = useMemo(() => extraire(APPARENCE_PAR_DEFAUT, valeur), [valeur]);
  return (
    <ContexteSessionApp.Provider value={session}>
      <ContexteNavigationApp.Provider value={navigation}>
        <ContexteApparenceApp.Provider value={apparence}>{children}</ContexteApparenceApp.Provider>
      </ContexteNavigationApp.Provider>
    </ContexteSessionApp.Provider>
  );
}
