// The React context that carries the shell's state to every screen. The
// shell provides it; screens read it with useApplication().
import { createContext, useContext } from 'react';
import { permissionsRole } from '../security';
import { STRUCTURE_DEFAUT, type ContexteApplication } from '../types';

const inerte = (): void => undefined;

export const VALEUR_PAR_DEFAUT: ContexteApplication = {
  session: null,
  permissions: permissionsRole(null),
  structure: { ...STRUCTURE_DEFAUT, niveaux: [] },
  devise: STRUCTURE_DEFAUT.devise,
  estAppareilCollaborateur: false,
  ecran: 'accueil',
  moduleId: 'module1',
  comptes: {},
  theme: 'clair',
  estTelephone: false,
  reglagesAffichage: { hauteurChampPx: 44, espacementLibellePx: 8 },
  naviguer: inerte,
  ouvrirModule: inerte,
  retour: inerte,
  definirGardeModifications: inerte,
  signalerSousVue: inerte,
  signalerDonneesModifiees: inerte,
  definirStructure: inerte,
  basculerTheme: inerte,
  appliquerReglagesAffichage: inerte,
  verrouiller: inerte,
  rappelMaj: false,
  signalerVerificationMaj: inerte,
  modeFormation: false,
  demarrerEntrainement: inerte,
  quitterModeFormation: inerte,
  collaborateurEnLigne: true,
  ajouterConflits: inerte,
  messageEquipe: '',
  definirMessageEquipe: inerte,
};

export const ContexteApp = createContext<ContexteApplication>(VALEUR_PAR_DEFAUT);

export function useApplication(): ContexteApplication {
  return useContext(ContexteApp);
}
