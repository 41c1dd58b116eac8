// The printable subject and answer sheet of a module's evaluation: ordinary
// documents (sections, no table, not signable) for the viewer and the PDF.
import { dateDuJour } from '../core';
import {
  nomFichierFormation,
  type OptionsDocument,
  type Orientation,
  type SectionDocument,
} from '../documents';
import { APPLICATION, type Structure } from '../types';
import { questionsModule, SEUIL_REUSSITE, type ModuleFormation } from './questions';

export type GenreFeuille = 'sujet' | 'corrige';

export interface DemandeFeuilleEvaluation {
  genre: GenreFeuille;
  module: ModuleFormation;
  apprenant: string;
  /** The kept mark; the answer sheet shows the pass mark when there is none. */
  noteRetenue?: number;
  structure: Structure;
  orientation?: Orientation;
  maintenant?: Date;
}

export function documentFeuilleEvaluation(demande: DemandeFeuilleEvaluation): OptionsDocument {
  const { genre, module, apprenant } = demande;
  const corrige = genre === 'corrige';
  const prefixe = APPLICATION.prefixeDocuments;
  const consignes: SectionDocument = corrige
    ? {
        titre: 'Rappel pédagogique & barème (/20)',
        paragraphes: [
          `Apprenant : ${apprenant} · Module évalué : ${module.nom} (${module.objetCentral}).`,
          `Note validée : ${demande.noteRetenue ?? SEUIL_REUSSITE}/20 (seuil officiel : ${SEUIL_REUSSITE}/20 — 4 points par bonne réponse).`,
        ],
        encadre: 'simple',
      }
    : {
        titre: "Consignes de l'évaluation (/20)",
        paragraphes: [
          `Apprenant : ${apprenant} · Module : ${module.nom} (${module.objetCentral}).`,
          `Cochez une seule réponse par question (5 questions × 4 points = 20 points, seuil de réussite : ${SEUIL_REUSSITE}/20).`,
        ],
        encadre: 'simple',
      };
  const questions = questionsModule(module).map((q, i): SectionDocument => {
    const titre = `Question ${i + 1}/5 — ${q.enonce}`;
    if (!corrige) return { titre, paragraphes: [], points: q.options.map((o) => `[ ] ${o}`) };
    return {
      titre,
      paragraphes: [`Bonne réponse : ${q.options[q.bonneIndex]}`, `Explication : ${q.explication}`],
      points: q.options.map((o, j) => `${j === q.bonneIndex ? '[X]' : '[ ]'} ${o}`),
      encadre: 'juridique',
    };
  });
  return {
    titre: corrige
      ? `Corrigé officiel d'évaluation — ${module.nom}`
      : `Sujet d'évaluation officielle — ${module.nom}`,
    sousTitre: `${APPLICATION.nom} · Formation hors ligne certifiante`,
    reference: `${corrige ? 'CORR' : 'SUJ'}-${prefixe}-${module.id.toUpperCase()}`,
    dateDocument: dateDuJour(demande.maintenant),
    structure: demande.structure,
    orientation: demande.orientation ?? 'portrait',
    entetes: [],
    lignes: [],
    alignements: [],
    sections: [consignes, ...questions],
    signable: false,
  };
}

export function nomFichierFeuille(genre: GenreFeuille, moduleId: string): string {
  return nomFichierFormation(genre, moduleId);
}

/** Viewer messages of the training sheets when the bridge says nothing. */
export const MESSAGES_FEUILLES = Object.freeze({
  impression: 'Impression prête.',
  enregistrement: 'Document PDF enregistré.',
  ouverture: 'Document PDF ouvert.',
});
