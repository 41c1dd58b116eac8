// Submitting an evaluation: mark it, keep the better result in the learner's
// row, and answer with the screen's message. Submissions of one learner and
// module run one after the other, so two never read the same old row; the
// same answers sent again while the first is still being stored are that
// same submission, stored once.
import {
  catalogueModules,
  compterFichesFormation,
  enregistrerProgressionFormation,
  lireProgressionFormation,
  type BaseKalvor,
  type ProgressionFormation,
} from '../core';
import {
  corrigerEvaluation,
  MESSAGE_REPONSES_INCOMPLETES,
  messageCorrection,
  type ReponsesEvaluation,
} from './notation';
import {
  idProgression,
  ligneApresEvaluation,
  progressionApprenant,
  type LigneFormation,
} from './progression';
import { questionsModule, type ModuleFormation } from './questions';
import { texteErreur } from '../commun';

export interface ResultatEvaluation {
  ok: boolean;
  message: string;
  note?: number;
  bonnes?: number;
  ligne?: LigneFormation;
}

/** Where rows are read and written; the record store unless a test says otherwise. */
export interface StockageFormation {
  lire(apprenant: string): Promise<unknown[]>;
  ecrire(ligne: LigneFormation): Promise<void>;
}

export function stockageFormation(base?: BaseKalvor): StockageFormation {
  return {
    lire: (apprenant) => lireProgressionFormation(apprenant, base),
    ecrire: (ligne) => enregistrerProgressionFormation(ligne, base),
  };
}

function phraseErreur(erreur: unknown): string {
  const texte = texteErreur(erreur).trim();
  return /[.…!?]$/.test(texte) ? texte : `${texte}.`;
}

const IDS_MODULES = catalogueModules.map((m) => m.id);

export class EvaluationsFormation {
  private readonly enCours = new Map<
    string,
    { signature: string; promesse: Promise<ResultatEvaluation> }
  >();

  constructor(
    private readonly stockage: StockageFormation = stockageFormation(),
    private readonly horloge: () => Date = () => new Date(),
  ) {}

  soumettre(
    apprenant: string,
    module: ModuleFormation,
    reponses: ReponsesEvaluation,
  ): Promise<ResultatEvaluation> {
    const questions = questionsModule(module);
    const correction = corrigerEvaluation(questions, reponses);
    if (!correction.complete) {
      return Promise.resolve({ ok: false, message: MESSAGE_REPONSES_INCOMPLETES });
    }
    const cle = idProgression(apprenant, module.id);
    const signature = JSON.stringify(questions.map((q) => reponses[q.id]));
    const courant = this.enCours.get(cle);
    if (courant && courant.signature === signature) return courant.promesse;
    const precedent = courant?.promesse ?? Promise.resolve(undefined);
    const promesse: Promise<ResultatEvaluation> = precedent
      .then(() => this.enregistrer(apprenant, module, correction.note))
      .then(
        (ligne) => ({
          ok: true,
          message: messageCorrection(module, correction.note, correction.bonnes),
          note: correction.note,
          bonnes: correction.bonnes,
          ligne,
        }),
        (erreur: unknown) => ({
          ok: false,
          message: `Enregistrement de l'évaluation impossible : ${phraseErreur(erreur)}`,
        }),
      )
      .finally(() => {
        if (this.enCours.get(cle)?.promesse === promesse) this.enCours.delete(cle);
      });
    this.enCours.set(cle, { signature, promesse });
    return promesse;
  }

  private async enregistrer(
    apprenant: string,
    module: ModuleFormation,
    note: number,
  ): Promise<LigneFormation> {
    const lignes = await this.stockage.lire(apprenant);
    const existante = progressionApprenant(lignes, apprenant, IDS_MODULES).get(module.id);
    const ligne = ligneApresEvaluation(existante, {
      apprenant,
      moduleId: module.id,
      note,
      maintenant: this.horloge(),
    });
    await this.stockage.ecrire(ligne);
    return ligne;
  }
}

export interface EtatFormationApprenant {
  progression: Map<string, LigneFormation>;
  /** Training records per module id. */
  fichesFormation: Record<string, number>;
}

/** What the training screen reads at opening; a storage failure leaves it empty. */
export async function lireEtatFormation(
  apprenant: string,
  base?: BaseKalvor,
): Promise<EtatFormationApprenant> {
  let lignes: ProgressionFormation[] = [];
  try {
    lignes = await lireProgressionFormation(apprenant, base);
  } catch {
    lignes = [];
  }
  const fichesFormation: Record<string, number> = {};
  try {
    const parTable = await compterFichesFormation(base);
    for (const m of catalogueModules) fichesFormation[m.id] = parTable[m.table] ?? 0;
  } catch {
    for (const m of catalogueModules) fichesFormation[m.id] = 0;
  }
  return { progression: progressionApprenant(lignes, apprenant, IDS_MODULES), fichesFormation };
}
