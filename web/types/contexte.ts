// What the shell shares with every screen: the shapes only. The React
// context object that carries them lives in web/composants/.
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

export interface ContexteApplication {
  session: SessionCompte | null;
  permissions: Permissions;
  structure: Structure;
  devise: string;
  /** True on a collaborator device (page served by the LAN server). */
  estAppareilCollaborateur: boolean;
  ecran: IdEcran;
  moduleId: string;
  /** Record counts per module, training records excluded. */
  comptes: Record<string, number>;
  theme: Theme;
  estTelephone: boolean;
  reglagesAffichage: ReglagesAffichageFormulaire;
  naviguer(ecran: IdEcran, parametres?: ParametresNavigation): void;
  ouvrirModule(moduleId: string): void;
  retour(): void;
  definirGardeModifications(garde: GardeModifications | null): void;
  /** The module view reports its sub-view ("liste" when the list is shown). */
  signalerSousVue(nom: string): void;
  /** Any screen that changed records asks the shell to recount. */
  signalerDonneesModifiees(): void;
  definirStructure(structure: Structure): void;
  basculerTheme(): void;
  /**
   * Applies and stores field-display settings. The settings sliders pass
   * `personnalise` true so a phone keeps the user's own choice.
   */
  appliquerReglagesAffichage(reglages: ReglagesAffichageFormulaire, personnalise?: boolean): void;
  verrouiller(): void;
  /** The gold reminder dot next to the Updates entries. */
  rappelMaj: boolean;
  /** The Updates screen reports a completed check: the dot goes for this run. */
  signalerVerificationMaj(): void;
  /**
   * Training mode, for this run only: the module view then shows and creates
   * training records, kept apart from the real ones.
   */
  modeFormation: boolean;
  /** Turns training mode on and opens the module. */
  demarrerEntrainement(moduleId: string): void;
  quitterModeFormation(): void;
  /** On a collaborator device: whether the last exchange with the principal device worked. */
  collaborateurEnLigne: boolean;
  /** Appends conflicts to the shell's queue; the conflict dialog opens while it is not empty. */
  ajouterConflits(conflits: readonly ConflitSync[]): void;
  /** Message area of the team screen ("message-equipe"), shared by its cards and the conflict dialog. */
  messageEquipe: string;
  definirMessageEquipe(message: string): void;
}
