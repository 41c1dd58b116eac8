// The screen table: one row per screen with its title, what the shell shows
// around it, and who may open it. The header, drawers, side and bottom bars
// and the shell's own navigation guard all decide through ecranAutorise().
import type { IdEcran, Permissions } from '../../types';

export interface LigneEcran {
  ecran: IdEcran;
  titreDefaut: string;
  /** A screen reached from a menu, left with Back; home and modules are not. */
  secondaire: boolean;
  /** The right the account needs; null when every account may open it. */
  permission: keyof Permissions | null;
  /** Kept off collaborator devices (pages served by the LAN server). */
  principalSeulement: boolean;
  afficherBarreContextuelle: boolean;
  afficherBarreInferieure: boolean;
  afficherBoutonAccueil: boolean;
}

const SECONDAIRE = {
  secondaire: true,
  permission: null,
  principalSeulement: false,
  afficherBarreContextuelle: true,
  afficherBarreInferieure: false,
  afficherBoutonAccueil: true,
} as const;

export const tableEcrans: readonly LigneEcran[] = [
  {
    ecran: 'accueil',
    titreDefaut: 'Tableau de bord',
    secondaire: false,
    permission: null,
    principalSeulement: false,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
  },
  {
    ecran: 'module',
    titreDefaut: 'Module métier',
    secondaire: false,
    permission: null,
    principalSeulement: false,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'parametres',
    titreDefaut: 'Paramètres',
    permission: 'peutGererParametres',
    principalSeulement: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'mises_a_jour',
    titreDefaut: 'Mises à jour & Nouveautés',
    principalSeulement: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'equipe',
    titreDefaut: 'Équipe & Wi-Fi local',
    permission: 'peutGererEquipe',
    principalSeulement: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'journal',
    titreDefaut: "Journal d'audit SHA-256",
    permission: 'peutVoirAudit',
    principalSeulement: true,
  },
  { ...SECONDAIRE, ecran: 'formation', titreDefaut: 'Formation hors ligne' },
  { ...SECONDAIRE, ecran: 'aide', titreDefaut: 'Aide interactive' },
  { ...SECONDAIRE, ecran: 'apropos', titreDefaut: 'À propos' },
];

export function ligneEcran(ecran: IdEcran): LigneEcran {
  return tableEcrans.find((l) => l.ecran === ecran) ?? tableEcrans[0];
}

/** Whether this account, on this device, may open the screen. */
export function ecranAutorise(
  ecran: IdEcran,
  permissions: Permissions,
  estAppareilCollaborateur: boolean,
): boolean {
  const ligne = ligneEcran(ecran);
  if (ligne.principalSeulement && estAppareilCollaborateur) return false;
  return ligne.permission === null || permissions[ligne.permission];
}
