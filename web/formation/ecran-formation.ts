// Texts of the training screen, computed from the learner's rows and the
// training-record counts so the screen only lays them out.
import { APPLICATION } from '../types';
import { estReussi, nombreModulesReussis, type LigneFormation } from './progression';
import { SEUIL_REUSSITE, type ModuleFormation } from './questions';

export type TonBadge = 'neutre' | 'succes' | 'alerte';

export interface CarteModuleFormation {
  moduleId: string;
  nom: string;
  ligne: string;
  badge: { libelle: 'À commencer' | 'Réussi' | 'À reprendre'; ton: TonBadge };
  /** "Corrigé PDF" and "Certificat officiel" are offered for a passed module only. */
  reussi: boolean;
}

export function titreFormation(): string {
  return `Formation officielle — ${APPLICATION.nom}`;
}

/** The progression line; the learner's name is the part shown in bold. */
export function ligneProgression(
  apprenant: string,
  progression: ReadonlyMap<string, LigneFormation>,
  modules: readonly ModuleFormation[],
): { avant: string; apprenant: string; apres: string } {
  const reussis = nombreModulesReussis(progression, modules);
  return {
    avant: 'Apprenant : ',
    apprenant,
    apres: ` · Progression : ${reussis} module(s) réussi(s) sur ${modules.length} (seuil de réussite : ${SEUIL_REUSSITE}/20).`,
  };
}

export function carteModule(
  module: ModuleFormation,
  ligne: LigneFormation | undefined,
  fichesFormation: number,
): CarteModuleFormation {
  const note = ligne ? `${ligne.note}/20` : 'À évaluer';
  const reussi = estReussi(ligne);
  return {
    moduleId: module.id,
    nom: module.nom,
    ligne: `Exercice guidé sur « ${module.objetCentral} » · Fiches d'entraînement créées : ${fichesFormation} · Note : ${note}`,
    badge: !ligne
      ? { libelle: 'À commencer', ton: 'neutre' }
      : reussi
        ? { libelle: 'Réussi', ton: 'succes' }
        : { libelle: 'À reprendre', ton: 'alerte' },
    reussi,
  };
}

export function titreEvaluation(module: ModuleFormation): string {
  return `Évaluation vérifiée — ${module.nom} (notée sur 20)`;
}

export function legendeQuestion(index: number, enonce: string): string {
  return `Question ${index + 1}/5 — ${enonce}`;
}

export const CARTE_DIPLOME = Object.freeze({
  titre: 'Diplôme officiel KALVOR de fin de formation acquis',
  texte: `Tous les 5 modules ont atteint le seuil de ${SEUIL_REUSSITE}/20.`,
  bouton: 'Ouvrir le diplôme officiel KALVOR',
});
