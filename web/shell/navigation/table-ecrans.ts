// The screen table: one row per screen with its title and the names it goes
// by in the menus, what the shell shows around it, and who may open it. The header, drawers, side and bottom bars
// and the shell's own navigation guard all decide through ecranAutorise().
import type { IdEcran, Permissions } from '../../types';

/** A screen's names in the menus; null where that menu does not offer it. */
export interface LibellesEcran {
  /** The modules drawer. */
  tiroir: string | null;
  /** The "Plus" drawer. */
  tiroirPlus: string | null;
  /** The side bar, full then short (tablets). */
  barre: string | null;
  barreCourt: string | null;
}

export interface LigneEcran {
  ecran: IdEcran;
  titreDefaut: string;
  libelles: LibellesEcran;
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
    libelles: {
      tiroir: 'Tableau de bord',
      tiroirPlus: 'Tableau de bord',
      barre: 'Accueil',
      barreCourt: 'Accueil',
    },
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
    libelles: { tiroir: null, tiroirPlus: null, barre: null, barreCourt: null },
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
    libelles: { tiroir: 'Paramètres', tiroirPlus: 'Paramètres', barre: null, barreCourt: null },
    permission: 'peutGererParametres',
    principalSeulement: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'mises_a_jour',
    titreDefaut: 'Mises à jour & Nouveautés',
    libelles: {
      tiroir: 'Mises à jour & Nouveautés',
      tiroirPlus: 'Mises à jour & Nouveautés',
      barre: 'Mises à jour',
      barreCourt: 'MAJ',
    },
    principalSeulement: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'equipe',
    titreDefaut: 'Équipe & Wi-Fi local',
    libelles: {
      tiroir: 'Équipe & Wi-Fi',
      tiroirPlus: 'Équipe & Wi-Fi',
      barre: 'Équipe',
      barreCourt: 'Équipe',
    },
    permission: 'peutGererEquipe',
    principalSeulement: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'journal',
    titreDefaut: "Journal d'audit SHA-256",
    libelles: {
      tiroir: 'Journal SHA-256',
      tiroirPlus: 'Audit SHA-256',
      barre: 'Audit',
      barreCourt: 'Audit',
    },
    permission: 'peutVoirAudit',
    principalSeulement: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'formation',
    titreDefaut: 'Formation hors ligne',
    libelles: {
      tiroir: 'Formation',
      tiroirPlus: 'Formation',
      barre: 'Formation',
      barreCourt: 'Formation',
    },
  },
  {
    ...SECONDAIRE,
    ecran: 'aide',
    titreDefaut: 'Aide interactive',
    libelles: { tiroir: 'Aide interactive', tiroirPlus: 'Aide', barre: 'Aide', barreCourt: 'Aide' },
  },
  {
    ...SECONDAIRE,
    ecran: 'apropos',
    titreDefaut: 'À propos',
    libelles: {
      tiroir: 'À propos',
      tiroirPlus: 'À propos',
      barre: 'À propos',
      barreCourt: 'À propos',
    },
  },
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
