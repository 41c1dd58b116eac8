// What each version brings, shipped with the application so it reads
// without Internet. Newest first.

export type CategorieChangement = 'Nouveautés' | 'Améliorations' | 'Corrections';
export type FiltreJournal = 'Tout' | CategorieChangement;

export interface EntreeJournalNouveautes {
  version: string;
  /** "JJ/MM/AAAA" */
  date: string;
  resume: string;
  changements: { categorie: CategorieChangement; texte: string }[];
}

export const FILTRES_JOURNAL: readonly FiltreJournal[] = Object.freeze([
  'Tout',
  'Nouveautés',
  'Améliorations',
  'Corrections',
]);

export const JOURNAL_NOUVEAUTES: readonly EntreeJournalNouveautes[] = Object.freeze([
  {
    version: '2.1.0',
    date: '01/12/2026',
    resume:
      'Version complète prête à travailler sans connexion Internet avec vos 5 espaces métier (Effectif, Postes & Maillots, Matchs & Tournois inter-quartiers, Entraînements & Présences, Maillots, Ballons & Trousse soins, Cotisations, Parrains & Caisse).',
    changements: [
      {
        categorie: 'Nouveautés',
        texte:
          "Vos 5 espaces de travail sont prêts dès l'ouverture : Effectif, Postes & Maillots, Matchs & Tournois inter-quartiers, Entraînements & Présences, Maillots, Ballons & Trousse soins, Cotisations, Parrains & Caisse.",
      },
      {
        categorie: 'Nouveautés',
        texte:
          'Aperçu sur feuille A4, impression directe et enregistrement en document PDF propre pour vos fiches, vos tableaux, vos certificats et vos bilans.',
      },
      {
        categorie: 'Nouveautés',
        texte:
          'Nouvel écran Mises à jour et Nouveautés pour vérifier en un clic si une amélioration officielle est disponible, sans jamais perdre vos données.',
      },
      {
        categorie: 'Améliorations',
        texte:
          'Formulaires rapides sur téléphone (deux ou trois cases côte à côte), montants clairs avec espaces de milliers et mode sombre conservé même après verrouillage.',
      },
      {
        categorie: 'Corrections',
        texte:
          "Le bouton Retour du téléphone ferme proprement la fenêtre ouverte sans jamais vous faire sortir brusquement de l'application.",
      },
    ],
  },
]);

/** "filtre-maj-" + the tab's name in lower case without accents. */
export function idFiltreJournal(filtre: FiltreJournal): string {
  return `filtre-maj-${filtre
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()}`;
}

export interface BlocVersion {
  version: string;
  date: string;
  resume: string;
  /** The newest entry, shown as the running version and open at start. */
  actuelle: boolean;
  changements: EntreeJournalNouveautes['changements'];
  /** "1 point", "3 points". */
  badge: string;
}

/**
 * The blocks to show for a tab: the newest entry carries the running
 * version; a version without any change in the tab is left out.
 */
export function blocsJournal(
  filtre: FiltreJournal,
  versionCourante: string,
  journal: readonly EntreeJournalNouveautes[] = JOURNAL_NOUVEAUTES,
): BlocVersion[] {
  return journal
    .map((entree, i) => {
      const changements =
        filtre === 'Tout'
          ? entree.changements
          : entree.changements.filter((c) => c.categorie === filtre);
      const n = changements.length;
      return {
        version: i === 0 ? versionCourante : entree.version,
        date: entree.date,
        resume: entree.resume,
        actuelle: i === 0,
        changements,
        badge: `${n} point${n > 1 ? 's' : ''}`,
      };
    })
    .filter((bloc) => bloc.changements.length > 0);
}
