// The screen table: titles and display flags drive the shell; the other
// columns record each screen's navigation contract for maintainers.
import type { IdEcran } from '../../types';

type Barre = 'superieure' | 'contextuelle' | 'inferieure';

export interface LigneEcran {
  ecran: IdEcran;
  role: 'racine' | 'module_principal' | 'secondaire';
  titreDefaut: string;
  estSecondaire: boolean;
  pointsEntree: readonly string[];
  destinationsSortie: readonly string[];
  comportementRetour: string;
  comportementFermer: string;
  protectionSaisie: boolean;
  barresRequises: readonly Barre[];
  afficherBarreContextuelle: boolean;
  afficherBarreInferieure: boolean;
  afficherBoutonAccueil: boolean;
}

const SECONDAIRE = {
  role: 'secondaire',
  estSecondaire: true,
  comportementFermer: "Revient à l'écran précédent",
  protectionSaisie: false,
  barresRequises: ['superieure', 'contextuelle'],
  afficherBarreContextuelle: true,
  afficherBarreInferieure: false,
  afficherBoutonAccueil: true,
} as const;

export const tableEcrans: readonly LigneEcran[] = [
  {
    ecran: 'accueil',
    role: 'racine',
    titreDefaut: 'Tableau de bord',
    estSecondaire: false,
    pointsEntree: ['demarrage', 'menu_modules', 'menu_plus', 'bouton_accueil'],
    destinationsSortie: [
      'module',
      'parametres',
      'mises_a_jour',
      'equipe',
      'journal',
      'formation',
      'aide',
      'apropos',
    ],
    comportementRetour:
      "Reste sur l'écran d'accueil sans éjection sur l'écran d'accueil du téléphone",
    comportementFermer: 'N/A (racine)',
    protectionSaisie: false,
    barresRequises: ['superieure', 'inferieure'],
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
  },
  {
    ecran: 'module',
    role: 'module_principal',
    titreDefaut: 'Module métier',
    estSecondaire: false,
    pointsEntree: ['barre_inferieure', 'menu_modules', 'menu_plus', 'accueil'],
    destinationsSortie: ['formulaire', 'fiche', 'apercu_pdf', 'accueil', 'precedent'],
    comportementRetour:
      "Dépile l'historique réel ou ferme la sous-vue (formulaire/fiche/PDF) avec conservation du contexte",
    comportementFermer: 'Ferme la sous-vue active sans perte silencieuse',
    protectionSaisie: true,
    barresRequises: ['superieure', 'inferieure'],
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
  },
  {
    ...SECONDAIRE,
    ecran: 'parametres',
    titreDefaut: 'Paramètres',
    pointsEntree: ['menu_modules', 'menu_plus', 'barre_superieure'],
    destinationsSortie: ['precedent', 'accueil', 'mises_a_jour'],
    comportementRetour: "Dépile l'historique réel sans perte de contexte",
  },
  {
    ...SECONDAIRE,
    ecran: 'mises_a_jour',
    titreDefaut: 'Mises à jour & Nouveautés',
    pointsEntree: ['menu_modules', 'menu_plus', 'parametres', 'apropos', 'accueil'],
    destinationsSortie: ['precedent', 'accueil'],
    comportementRetour: "Dépile l'historique réel",
  },
  {
    ...SECONDAIRE,
    ecran: 'equipe',
    titreDefaut: 'Équipe & Wi-Fi local',
    pointsEntree: ['menu_modules', 'menu_plus'],
    destinationsSortie: ['precedent', 'accueil'],
    comportementRetour: "Dépile l'historique réel",
  },
  {
    ...SECONDAIRE,
    ecran: 'journal',
    titreDefaut: "Journal d'audit SHA-256",
    pointsEntree: ['menu_modules', 'menu_plus'],
    destinationsSortie: ['precedent', 'accueil'],
    comportementRetour: "Dépile l'historique réel",
  },
  {
    ...SECONDAIRE,
    ecran: 'formation',
    titreDefaut: 'Formation hors ligne',
    pointsEntree: ['menu_modules', 'menu_plus', 'module'],
    destinationsSortie: ['precedent', 'accueil', 'apercu_pdf'],
    comportementRetour: "Dépile l'historique réel",
  },
  {
    ...SECONDAIRE,
    ecran: 'aide',
    titreDefaut: 'Aide interactive',
    pointsEntree: ['menu_modules', 'menu_plus', 'accueil'],
    destinationsSortie: ['precedent', 'accueil', 'mises_a_jour'],
    comportementRetour: "Dépile l'historique réel",
  },
  {
    ...SECONDAIRE,
    ecran: 'apropos',
    titreDefaut: 'À propos',
    pointsEntree: ['menu_modules', 'menu_plus'],
    destinationsSortie: ['precedent', 'accueil', 'mises_a_jour'],
    comportementRetour: "Dépile l'historique réel",
  },
];

export function ligneEcran(ecran: IdEcran): LigneEcran {
  return tableEcrans.find((l) => l.ecran === ecran) ?? tableEcrans[0];
}
