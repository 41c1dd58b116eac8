// The check and the installation never run together: one guard per
// Updates screen, held by the screen (no module-level state).

export type OperationMaj = 'verification' | 'installation';

export class GardeMaj {
  private enCours: OperationMaj | null = null;

  get occupee(): OperationMaj | null {
    return this.enCours;
  }

  /** Runs `tache` unless an operation already runs; then answers null and starts nothing. */
  async executer<T>(operation: OperationMaj, tache: () => Promise<T>): Promise<T | null> {
    if (this.enCours) return null;
    this.enCours = operation;
    try {
      return await tache();
    } finally {
      this.enCours = null;
    }
  }
}
