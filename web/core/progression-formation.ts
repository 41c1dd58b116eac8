// A learner's training progress, one entry per lesson.
import { db as baseParDefaut, type BaseKalvor, type ProgressionFormation } from './base';

export function lireProgressionFormation(
  apprenantId: string,
  base: BaseKalvor = baseParDefaut,
): Promise<ProgressionFormation[]> {
  return base.formation.where('apprenant_id').equals(apprenantId).toArray();
}

export async function enregistrerProgressionFormation(
  entree: ProgressionFormation,
  base: BaseKalvor = baseParDefaut,
): Promise<void> {
  await base.formation.put(entree);
}
