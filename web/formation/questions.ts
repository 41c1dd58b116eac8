// The five questions of a module's evaluation, built from its catalogue entry
// so that every module is examined on its own object, fields and document.
import type { DefinitionModule } from '../core';

export const NOMBRE_QUESTIONS = 5;
export const POINTS_PAR_BONNE_REPONSE = 4;
export const NOTE_MAX = NOMBRE_QUESTIONS * POINTS_PAR_BONNE_REPONSE;
export const SEUIL_REUSSITE = 14;

export interface QuestionEvaluation {
  id: string;
  enonce: string;
  options: readonly [string, string, string];
  bonneIndex: 0 | 1 | 2;
  explication: string;
}

/** The parts of a catalogue module that the training material reads. */
export type ModuleFormation = Pick<
  DefinitionModule,
  'id' | 'nom' | 'nomCourt' | 'objetCentral' | 'champs' | 'documents'
>;

/** First required field, else first field, else "Référence". */
export function libelleChampQuestion(module: ModuleFormation): string {
  const champ = module.champs.find((c) => c.obligatoire === true) ?? module.champs[0];
  return champ?.libelle ?? 'Référence';
}

/** The module's first catalogue document, else a generic name. */
export function nomDocumentModule(module: ModuleFormation): string {
  return module.documents[0]?.nom ?? `Document ${module.nom} A4`;
}

export function questionsModule(module: ModuleFormation): QuestionEvaluation[] {
  const nom = module.nom;
  const objet = module.objetCentral;
  const champ = libelleChampQuestion(module);
  const document = nomDocumentModule(module);
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${nom} » ?`,
      options: [objet, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonneIndex: 0,
      explication: `Le module « ${nom} » est dédié à la gestion complète de « ${objet} » sur votre appareil.`,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${nom} » ?`,
      options: ['Clé API distante', champ, 'Mot de passe serveur'],
      bonneIndex: 1,
      explication: `Le champ « ${champ} » fait partie des informations métier saisies dans ce module.`,
    },
    {
      id: 'q3',
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', document, 'Une page web externe'],
      bonneIndex: 1,
      explication: `Chaque fiche ou liste permet d'éditer, d'imprimer et d'enregistrer en PDF A4 « ${document} ».`,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonneIndex: 0,
      explication:
        "Le mode formation isole strictement vos essais afin de ne jamais mélanger l'entraînement et vos vraies opérations.",
    },
    {
      id: 'q5',
      enonce:
        "Comment utiliser l'application sur le terrain en cas de coupure de courant ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonneIndex: 1,
      explication:
        'La Fiche vierge papier permet de noter les opérations sur le terrain puis de les reporter proprement sans doublon.',
    },
  ];
}
