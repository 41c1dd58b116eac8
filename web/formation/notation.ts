// Marking of one evaluation: four points per right answer, out of 20.
import {
  NOMBRE_QUESTIONS,
  POINTS_PAR_BONNE_REPONSE,
  SEUIL_REUSSITE,
  type ModuleFormation,
  type QuestionEvaluation,
} from './questions';

/** The chosen option index per question id. */
export type ReponsesEvaluation = Readonly<Record<string, number | undefined>>;

export const MESSAGE_REPONSES_INCOMPLETES =
  "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.";

export type Correction =
  { complete: false } | { complete: true; bonnes: number; note: number; reussie: boolean };

function reponseValide(question: QuestionEvaluation, reponse: unknown): reponse is number {
  return (
    typeof reponse === 'number' &&
    Number.isInteger(reponse) &&
    reponse >= 0 &&
    reponse < question.options.length
  );
}

/** An answer that names no option of its question counts as missing. */
export function corrigerEvaluation(
  questions: readonly QuestionEvaluation[],
  reponses: ReponsesEvaluation,
): Correction {
  if (questions.length !== NOMBRE_QUESTIONS) return { complete: false };
  let bonnes = 0;
  for (const question of questions) {
    const reponse = reponses[question.id];
    if (!reponseValide(question, reponse)) return { complete: false };
    if (reponse === question.bonneIndex) bonnes++;
  }
  const note = bonnes * POINTS_PAR_BONNE_REPONSE;
  return { complete: true, bonnes, note, reussie: note >= SEUIL_REUSSITE };
}

export function messageCorrection(module: ModuleFormation, note: number, bonnes: number): string {
  if (note >= SEUIL_REUSSITE) {
    return `Évaluation réussie pour « ${module.nom} » : ${note}/20 (${bonnes}/5 bonnes réponses). Certificat et corrigé officiels débloqués !`;
  }
  return `Note obtenue : ${note}/20 (${bonnes}/5). Le seuil requis est de ${SEUIL_REUSSITE}/20 — relisez le sujet ou le guide et réessayez.`;
}
