// The five built-in modules, in the order used by every menu, the store
// schema and every backup or package. Constant data: never stored or sent.
import type { DefinitionChamp, DefinitionModule, ValeursFiche } from './catalogue-types';
import {
  calculerResteAPayer,
  codeAuto,
  compterStatut,
  compterTout,
  dateDuJour,
  depensesCaisse,
  recettesCaisse,
  resteARecouvrer,
  RUBRIQUES_DEPENSES,
  soldeCaisse,
  sommeHorsAnnulees,
  STATUT_A_DISPUTER,
} from './catalogue-outils';
import {
  EXEMPLES_CAISSE,
  EXEMPLES_JOUEURS,
  EXEMPLES_MATCHS,
  EXEMPLES_MATERIEL,
  EXEMPLES_SEANCES,
} from './catalogue-exemples';

const aujourdHui = (): string => dateDuJour();
/** A match not played yet has no score. */
const matchADisputer = (valeurs: ValeursFiche): boolean => valeurs.statut === STATUT_A_DISPUTER;
const code = (prefixe: string) => (): string => codeAuto(prefixe);

const module1: DefinitionModule = {
  id: 'module1',
  nom: 'Effectif, Postes & Maillots',
  nomCourt: 'Joueurs',
  icone: 'equipe',
  table: 'joueurs_quorvane',
  objetCentral: "Joueur de l'équipe",
  champs: [
    {
      cle: 'code_joueur',
      libelle: 'Matricule joueur',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: code('JOU'),
    },
    {
      cle: 'date_arrivee',
      libelle: 'Date intégration',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: aujourdHui,
    },
    { cle: 'nom_surnom', libelle: 'Nom & surnom terrain', type: 'texte', obligatoire: true },
    {
      cle: 'telephone_joueur',
      libelle: 'Tél. WhatsApp',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'poste_terrain',
      libelle: 'Poste principal',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Gardien de but',
        'Défenseur central',
        'Latéral droit / gauche',
        'Milieu récupérateur',
        'Meneur de jeu (N°10)',
        'Ailier de débordement',
        'Avant-centre (Buteur)',
      ],
    },
    {
      cle: 'pied_fort',
      libelle: 'Pied fort',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Droitier', 'Gaucher', 'Ambidextre (2 pieds)'],
    },
    {
      cle: 'numero_maillot',
      libelle: 'N° de maillot',
      type: 'entier',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'buts_saison',
      libelle: 'Buts inscrits',
      type: 'entier',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: [
        'Titulaire apte',
        'Remplaçant prêt',
        'Capitaine',
        'Blessé / Repos',
        'Suspendu (cartons)',
      ],
    },
    { cle: 'observations', libelle: 'Pointure crampons & quartier', type: 'textarea' },
  ],
  colonnes: [
    'code_joueur',
    'nom_surnom',
    'poste_terrain',
    'numero_maillot',
    'buts_saison',
    'statut',
  ],
  triDefaut: { colonne: 'numero_maillot', sens: 'asc' },
  indicateurs: [
    {
      libelle: 'Joueurs (Titulaire apte)',
      estMontant: false,
      formule: compterStatut('Titulaire apte'),
    },
    { libelle: 'Total joueurs', estMontant: false, formule: compterTout },
  ],
  documents: [
    {
      id: 'liste-officielle-joueurs-tournoi-a4',
      nom: "Liste officielle d'effectif et d'homologation tournoi A4",
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: EXEMPLES_JOUEURS,
};

const module2: DefinitionModule = {
  id: 'module2',
  nom: 'Matchs & Tournois inter-quartiers',
  nomCourt: 'Matchs',
  icone: 'calendrier',
  table: 'matchs_tournois_foot',
  objetCentral: 'Match de football',
  champs: [
    {
      cle: 'code_match',
      libelle: 'Réf. rencontre',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: code('MAT'),
    },
    {
      cle: 'date_match',
      libelle: 'Date du match',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: aujourdHui,
    },
    { cle: 'adversaire_nom', libelle: 'Équipe adverse', type: 'texte', obligatoire: true },
    {
      cle: 'nom_tournoi',
      libelle: 'Compétition',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Tournoi inter-quartiers',
        'Tournoi des grandes vacances',
        'Coupe du Chef de quartier',
        'Championnat de village',
        'Match amical de gala',
      ],
    },
    {
      cle: 'terrain_lieu',
      libelle: 'Terrain / Stade',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'schema_tactique',
      libelle: 'Schéma tactique',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        '4-3-3 Offensif',
        '4-4-2 Classique',
        '4-2-3-1 Équilibré',
        '3-5-2 Pressing',
        'Foot à 7 / Petit camp',
      ],
    },
    {
      cle: 'buts_pour',
      libelle: 'Buts marqués',
      type: 'entier',
      obligatoire: true,
      court: true,
      facultatifSi: matchADisputer,
    },
    {
      cle: 'buts_contre',
      libelle: 'Buts encaissés',
      type: 'entier',
      obligatoire: true,
      court: true,
      facultatifSi: matchADisputer,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Victoire', 'Match nul', 'Qualification TAB', STATUT_A_DISPUTER, 'Défaite'],
      // A match is entered before it is played far more often than after.
      defaut: STATUT_A_DISPUTER,
    },
    { cle: 'observations', libelle: 'Buteurs, cartons & homme du match', type: 'textarea' },
  ],
  colonnes: [
    'code_match',
    'date_match',
    'adversaire_nom',
    'nom_tournoi',
    'buts_pour',
    'buts_contre',
  ],
  triDefaut: { colonne: 'date_match', sens: 'desc' },
  indicateurs: [
    { libelle: 'Matchs (Victoire)', estMontant: false, formule: compterStatut('Victoire') },
    { libelle: 'Total matchs', estMontant: false, formule: compterTout },
  ],
  documents: [
    {
      id: 'feuille-match-composition-a4',
      nom: 'Feuille de match officielle et composition tactique A4',
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: EXEMPLES_MATCHS,
};

const module3: DefinitionModule = {
  id: 'module3',
  nom: 'Entraînements & Présences',
  nomCourt: 'Entraînements',
  icone: 'formation',
  table: 'seances_entrainement_foot',
  objetCentral: "Séance d'entraînement",
  champs: [
    {
      cle: 'code_seance',
      libelle: 'N° séance',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: code('SEA'),
    },
    {
      cle: 'date_seance',
      libelle: 'Date entraînement',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: aujourdHui,
    },
    { cle: 'coach_responsable', libelle: 'Coach / Capitaine', type: 'texte', obligatoire: true },
    {
      cle: 'theme_travail',
      libelle: 'Programme du jour',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Physique & Endurance',
        'Conservation & Passes',
        'Coups de pied arrêtés',
        'Opposition deux camps',
        'Finition & Tirs au but',
      ],
    },
    {
      cle: 'horaire_terrain',
      libelle: 'Créneau & Terrain',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'joueurs_presents',
      libelle: 'Joueurs présents',
      type: 'entier',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'duree_minutes',
      libelle: 'Durée (min)',
      type: 'entier',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Effectuée', 'Programmée', 'Terrain impraticable', 'Veille de match'],
    },
    { cle: 'observations', libelle: 'Assiduité, blessures légères & consignes', type: 'textarea' },
  ],
  colonnes: [
    'code_seance',
    'date_seance',
    'theme_travail',
    'joueurs_presents',
    'duree_minutes',
    'statut',
  ],
  triDefaut: { colonne: 'date_seance', sens: 'desc' },
  indicateurs: [
    {
      libelle: 'Entraînements (Effectuée)',
      estMontant: false,
      formule: compterStatut('Effectuée'),
    },
    { libelle: 'Total entraînements', estMontant: false, formule: compterTout },
  ],
  documents: [
    {
      id: 'fiche-appel-entrainement-foot-a4',
      nom: "Fiche de présence et programme d'entraînement A4",
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: EXEMPLES_SEANCES,
};

const module4: DefinitionModule = {
  id: 'module4',
  nom: 'Maillots, Ballons & Trousse soins',
  nomCourt: 'Équipements',
  icone: 'inventaire',
  table: 'materiel_quorvane',
  objetCentral: 'Équipement sportif',
  champs: [
    // Same prefix as the match codes: both read "MAT" on the club's papers.
    {
      cle: 'code_materiel',
      libelle: 'Code équipement',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: code('MAT'),
    },
    {
      cle: 'date_inventaire',
      libelle: 'Date contrôle',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: aujourdHui,
    },
    { cle: 'designation_lot', libelle: 'Désignation du lot', type: 'texte', obligatoire: true },
    {
      cle: 'categorie_sport',
      libelle: 'Catégorie',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Jeu de maillots & shorts',
        'Ballons taille 5',
        'Chasubles & Coupelles',
        'Gants gardien & Filets',
        'Trousse glace & bandages',
      ],
    },
    {
      cle: 'responsable_garde',
      libelle: 'Intendant / Garde',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'quantite_bon_etat',
      libelle: 'Quantité dispo',
      type: 'entier',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'valeur_estimee',
      libelle: 'Valeur du lot',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Complet & Propre', 'Au lavage', 'À recoudre / regonfler', 'À renouveler'],
    },
    { cle: 'observations', libelle: "Numéros manquants ou état d'usure", type: 'textarea' },
  ],
  colonnes: [
    'code_materiel',
    'designation_lot',
    'categorie_sport',
    'quantite_bon_etat',
    'responsable_garde',
    'statut',
  ],
  triDefaut: { colonne: 'designation_lot', sens: 'asc' },
  indicateurs: [
    {
      libelle: 'Total valeur du lot',
      estMontant: true,
      formule: sommeHorsAnnulees('valeur_estimee'),
    },
    {
      libelle: 'Équipements (Complet & Propre)',
      estMontant: false,
      formule: compterStatut('Complet & Propre'),
    },
    { libelle: 'Total équipements', estMontant: false, formule: compterTout },
  ],
  documents: [
    {
      id: 'inventaire-maillots-ballons-a4',
      nom: "Fiche d'inventaire des maillots et équipements du club A4",
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: EXEMPLES_MATERIEL,
};

const module5: DefinitionModule = {
  id: 'module5',
  nom: 'Cotisations, Parrains & Caisse',
  nomCourt: 'Caisse Club',
  icone: 'banque',
  table: 'caisse_quorvane',
  objetCentral: 'Opération de caisse',
  champs: [
    {
      cle: 'code_operation',
      libelle: 'N° reçu / collecte',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: code('ENT'),
    },
    {
      cle: 'date_operation',
      libelle: 'Date opération',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: aujourdHui,
    },
    {
      cle: 'contributeur_poste',
      libelle: 'Joueur / Parrain / Dépense',
      type: 'texte',
      obligatoire: true,
    },
    {
      cle: 'rubrique_club',
      libelle: 'Motif financier',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Engagement tournoi',
        'Don Parrain / Ancien',
        'Cotisation eau & transport',
        ...RUBRIQUES_DEPENSES,
      ],
    },
    {
      cle: 'mode_collecte',
      libelle: 'Règlement',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Espèces main propre', 'Mobile Money', 'Don en nature valorisé'],
    },
    {
      cle: 'montant_attendu',
      libelle: 'Objectif / Montant',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'montant_verse',
      libelle: 'Somme versée',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'reste_a_payer',
      libelle: 'Reste à réunir',
      type: 'calcule',
      court: true,
      calcule: calculerResteAPayer,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Encaissé / Payé', 'Collecte en cours', 'Promesse parrain', 'Clôturé'],
    },
    { cle: 'observations', libelle: 'Détail transparent pour le vestiaire', type: 'textarea' },
  ],
  colonnes: [
    'code_operation',
    'date_operation',
    'contributeur_poste',
    'montant_attendu',
    'montant_verse',
    'reste_a_payer',
  ],
  triDefaut: { colonne: 'date_operation', sens: 'desc' },
  indicateurs: [
    { libelle: 'Total encaissé', estMontant: true, formule: recettesCaisse },
    { libelle: 'Dépenses', estMontant: true, formule: depensesCaisse },
    { libelle: 'Solde de caisse', estMontant: true, formule: soldeCaisse },
    { libelle: 'Reste à recouvrer', estMontant: true, formule: resteARecouvrer },
    {
      libelle: 'Caisse Club (Encaissé / Payé)',
      estMontant: false,
      formule: compterStatut('Encaissé / Payé'),
    },
    { libelle: 'Total caisse club', estMontant: false, formule: compterTout },
  ],
  documents: [
    {
      id: 'bilan-caisse-quorvane-a4',
      nom: "État transparent de la caisse d'équipe et dons parrains A4",
      format: 'A4',
      signable: true,
    },
  ],
  parametres: [],
  exemples: EXEMPLES_CAISSE,
};

export const catalogueModules: readonly DefinitionModule[] = Object.freeze([
  module1,
  module2,
  module3,
  module4,
  module5,
]);

/** The record tables of the five modules, in catalogue order. */
export const TABLES_MODULES: readonly string[] = Object.freeze(
  catalogueModules.map((m) => m.table),
);

export function moduleParId(id: string): DefinitionModule | undefined {
  return catalogueModules.find((m) => m.id === id);
}

export function moduleParTable(table: string): DefinitionModule | undefined {
  return catalogueModules.find((m) => m.table === table);
}

export function estTableModule(table: string): boolean {
  return TABLES_MODULES.includes(table);
}

/** The module's single field of type "statut". */
export function champStatut(module: DefinitionModule): DefinitionChamp {
  const champ = module.champs.find((c) => c.type === 'statut');
  if (!champ) throw new Error(`Le module ${module.id} n'a pas de champ de statut.`);
  return champ;
}

export function champParCle(module: DefinitionModule, cle: string): DefinitionChamp | undefined {
  return module.champs.find((c) => c.cle === cle);
}

/** Fills every computed field from the record's other values. */
export function appliquerCalculs<T extends Record<string, unknown>>(
  module: DefinitionModule,
  valeurs: T,
): T {
  const resultat: Record<string, unknown> = { ...valeurs };
  for (const champ of module.champs) {
    if (champ.type === 'calcule' && champ.calcule) resultat[champ.cle] = champ.calcule(resultat);
  }
  return resultat as T;
}

/** Definition string of a module table: envelope indexes then the first four list columns. */
export function definitionTableModule(module: DefinitionModule): string {
  const cles = ['id', 'cree_le', 'est_exemple', 'est_formation'];
  for (const cle of module.colonnes.slice(0, 4)) {
    if (cle && !cles.includes(cle)) cles.push(cle);
  }
  return cles.join(', ');
}

export interface ValeurIndicateur {
  libelle: string;
  estMontant: boolean;
  valeur: number;
}

/**
 * The module's KPIs over the given records, in definition order. Examples
 * are left out, unless the examples are all there is to show.
 */
export function calculerIndicateurs(
  module: DefinitionModule,
  fiches: readonly Record<string, unknown>[],
): ValeurIndicateur[] {
  const reelles = fiches.filter((f) => f.est_exemple !== true);
  const base = reelles.length === 0 ? fiches : reelles;
  return module.indicateurs.map((k) => ({
    libelle: k.libelle,
    estMontant: k.estMontant,
    valeur: k.formule(base),
  }));
}
