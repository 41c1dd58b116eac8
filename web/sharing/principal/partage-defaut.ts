// The page's one principal-sharing instance. The shell configures it at
// boot with the application's identity; until then sharing is off and the
// push below does nothing.
import { PartagePrincipal, type ContextePartage } from './principal';
import type { ResultatCycle } from './reception';

let instance: PartagePrincipal | null = null;

export function configurerPartage(contexte: ContextePartage): PartagePrincipal {
  instance?.liberer();
  instance = new PartagePrincipal(contexte);
  return instance;
}

export function partagePrincipal(): PartagePrincipal | null {
  return instance;
}

/** Forgets the instance (end of page, tests). */
export function oublierPartage(): void {
  instance?.liberer();
  instance = null;
}

/**
 * Pushes a fresh snapshot when team sharing is on and the data, identity,
 * accounts or invitations changed since the last push; otherwise does
 * nothing. A failed push is retried by the next cycle, which sees the same
 * change still unpushed.
 */
export async function pousserSnapshotSiPartageActif(): Promise<void> {
  try {
    await instance?.pousserSiModifie();
  } catch {
    // Retried by the next cycle.
  }
}

/** One synchronisation cycle of the page's instance (after a change made in the module views). */
export function cycleSynchroPartage(): Promise<ResultatCycle> {
  return instance
    ? instance.cycleSynchroPartage()
    : Promise.resolve({ lance: false, appliquees: 0, refusees: 0, pousse: false });
}
