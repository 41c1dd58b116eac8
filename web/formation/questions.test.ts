import { describe, expect, it } from 'vitest';
import { catalogueModules, moduleParId } from '../core';
import { corrigerEvaluation, MESSAGE_REPONSES_INCOMPLETES, messageCorrection } from './notation';
import { questionsModule, type ModuleFormation } from './questions';

const module1 = moduleParId('module1') as ModuleFormation;

describe('questions', () => {
  it('builds the five questions of every module from its catalogue entry', () => {
    const attendus: Record<string, [string, string, string]> = {
      module1: [
        "Joueur de l'équipe",
        'Matricule joueur',
        "Liste officielle d'effectif et d'homologation tournoi A4",
      ],
      module5: [
        'Opération de caisse',
        'N° reçu / collecte',
        "État transparent de la caisse d'équipe et dons parrains A4",
      ],
    };
    for (const module of catalogueModules) {
      const q = questionsModule(module);
      expect(q.map((x) => x.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
      expect(q.map((x) => x.bonneIndex)).toEqual([0, 1, 1, 0, 1]);
      expect(q[0].enonce).toBe(`Quel objet métier principal gère le module « ${module.nom} » ?`);
      expect(q[0].options[0]).toBe(module.objetCentral);
      expect(q[2].options[1]).toBe(module.documents[0].nom);
      const attendu = attendus[module.id];
      if (attendu) {
        expect([q[0].options[0], q[1].options[1], q[2].options[1]]).toEqual(attendu);
        expect(q[1].explication).toBe(
          `Le champ « ${attendu[1]} » fait partie des informations métier saisies dans ce module.`,
        );
      }
    }
    expect(questionsModule(module1)[4].options).toEqual([
      'Attendre une connexion Internet obligatoire',
      "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
      'Supprimer la base locale avant chaque saisie',
    ]);
  });

  it('falls back to the first field, then to "Référence", and to a generic document name', () => {
    const optionnel: ModuleFormation = {
      ...module1,
      nom: 'Carnet',
      champs: module1.champs.map((c) => ({ ...c, obligatoire: false })),
      documents: [],
    };
    const q = questionsModule(optionnel);
    expect(q[1].options[1]).toBe('Matricule joueur');
    expect(q[2].options[1]).toBe('Document Carnet A4');
    expect(questionsModule({ ...optionnel, champs: [] })[1].options[1]).toBe('Référence');
  });
});

describe('marking', () => {
  const questions = questionsModule(module1);
  const justes = Object.fromEntries(questions.map((q) => [q.id, q.bonneIndex]));
  const fausse = (q: (typeof questions)[number]): number => (q.bonneIndex + 1) % 3;

  it.each([
    [5, 20, true],
    [4, 16, true],
    [3, 12, false],
    [0, 0, false],
  ])('%i right answers give %i/20 (passed: %s)', (n, note, reussie) => {
    const reponses = Object.fromEntries(
      questions.map((q, i) => [q.id, i < n ? q.bonneIndex : fausse(q)]),
    );
    expect(corrigerEvaluation(questions, reponses)).toEqual({
      complete: true,
      bonnes: n,
      note,
      reussie,
    });
  });

  it('refuses four answers, or an answer naming no option', () => {
    expect(corrigerEvaluation(questions, { ...justes, q5: undefined })).toEqual({
      complete: false,
    });
    expect(corrigerEvaluation(questions, { ...justes, q3: 3 })).toEqual({ complete: false });
    expect(corrigerEvaluation(questions, { ...justes, q3: 1.5 })).toEqual({ complete: false });
    expect(MESSAGE_REPONSES_INCOMPLETES).toBe(
      "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.",
    );
  });

  it('words the pass and the fail messages', () => {
    expect(messageCorrection(module1, 16, 4)).toBe(
      'Évaluation réussie pour « Effectif, Postes & Maillots » : 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !',
    );
    expect(messageCorrection(module1, 12, 3)).toBe(
      'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.',
    );
  });
});
