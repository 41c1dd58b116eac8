// What the shell shares with every screen: the shapes only. The React
// contexts that carry them live in web/composants/: one for the session,
// one for navigation, one for the look, so a screen re-renders only for
// what it reads.
import type { Permissions } from './roles';
import type { ConflitSync } from './echange';
import type { Structure } from './structure';

export type IdEcran =
  | 'accueil'
  | 'module'
  | 'parametres'
  | 'mises_a_jour'
  | 'equipe'
  | 'journal'
  | 'formation'
  | 'aide'
  | 'apropos';

/** The signed-in account as screens see it (a row of `comptes`). */
export interface SessionCompte {
  id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  [autre: string]: unknown;
}

export interface ParametresNavigation {
  moduleId?: string;
  sousRubrique?: string;
  /** Empties the back stack before showing the screen. */
  reinitialiser?: boolean;
}

/** Says whether the form on screen holds unsaved changes. */
export type GardeModifications = () => boolean;

export type Theme = 'clair' | 'sombre';

export interface ReglagesAffichageFormulaire {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

/** Who is signed in, the club, its counts and the team: changes with the session and the data. */
export interface ContexteSession {
  session: SessionCompte | null;
  permissions: Permissions;
  structure: Structure;
  devise: string;
  /** True on a collaborator device (page served by the LAN server). */
  estAppareilCollaborateur: boolean;
  /** Record counts per module, training records excluded. */
  comptes: Record<string, number>;
  /** Any screen that changed records asks the shell to recount. */
  signalerDonneesModifiees(): void;
  definirStructure(structure: Structure): void;
  verrouiller(): void;
  /** The gold reminder dot next to the Updates entries. */
  rappelMaj: boolean;
  /** The Updates screen reports a completed check: the dot goes for this run. */
  signalerVerificationMaj(): void;
  /** On a collaborator device: whether the last exchange with the principal device worked. */
  collaborateurEnLigne: boolean;
  /** Appends conflicts to the shell's queue; the conflict dialog opens while it is not empty. */
  ajouterConflits(conflits: readonly ConflitSync[]): void;
  /** Message area of the team screen ("message-equipe"), shared by its cards and the conflict dialog. */
  messageEquipe: string;
  definirMessageEquipe(message: string): void;
}

/** Where the user is: changes with every move between screens. */
export interface ContexteNavigation {
  ecran: IdEcran;
  moduleId: string;
  /**
   * Training mode, for this run only: the module view then shows and creates
   * training records, kept apart from the real ones.
   */
  modeFormation: boolean;
  naviguer(ecran: IdEcran, parametres?: ParametresNavigation): void;
  ouvrirModule(moduleId: string): void;
  retour(): void;
  definirGardeModifications(garde: GardeModifications | null): void;
  /** The module view reports its sub-view ("liste" when the list is shown). */
  signalerSousVue(nom: string): void;
  /** Turns training mode on and opens the module. */
  demarrerEntrainement(moduleId: string): void;
  quitterModeFormation(): void;
}

/** The look: theme, screen class and field display. */
export interface ContexteApparence {
  theme: Theme;
  estTelephone: boolean;
  reglagesAffichage: ReglagesAffichageFormulaire;
  basculerTheme(): void;
  /**
   * Applies and stores field-display settings. The settings sliders pass
   * `personnalise` true so a phone keeps the user's own choice.
   */
  appliquerReglagesAffichage(reglages: ReglagesAffichageFormulaire, personnalise?: boolean): void;
}

/** The three together, as a test or a screen preview provides them at once. */
export type ContexteApplication = ContexteSession & ContexteNavigation & ContexteApparence;
