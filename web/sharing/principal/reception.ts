// The principal's intake of collaborators' changes: a pulled batch goes
// into the store's inbox before the host may forget it, and the inbox is
// then applied entry by entry by the store, which judges each one.
import { acquitterMutationsWifi, type MutationsTirees } from '../../bridge';
import {
  appliquerComptesEtInvitationsRecus,
  appliquerEntreeBoite,
  boiteVide,
  deposerLotRecu,
  lireBoiteReception,
  type IssueEntree,
} from '../../core';
import { numerosLot } from '../protocole/mutation';

export interface BilanBoite {
  issues: IssueEntree[];
  comptes: number;
  invitations: boolean;
}

/** Applies what the inbox holds, in order; returns the outcome of each entry. */
export async function appliquerBoite(): Promise<BilanBoite> {
  const issues: IssueEntree[] = [];
  const boite = await lireBoiteReception();
  if (!boiteVide(boite)) {
    for (const entree of boite.entrees) issues.push(await appliquerEntreeBoite(entree));
  }
  const recus = boiteVide(boite)
    ? { comptes: 0, invitations: false }
    : await appliquerComptesEtInvitationsRecus();
  return { issues, ...recus };
}

/** A pulled batch that carries something for the inbox. */
export function lotADeposer(tire: MutationsTirees): boolean {
  return (
    (Array.isArray(tire.mutations) && tire.mutations.length > 0) ||
    Array.isArray(tire.comptes_maj) ||
    Array.isArray(tire.invitations_maj)
  );
}

/**
 * Puts a pulled batch into the inbox, then tells the host it may forget it.
 * `oublierVeille` makes the host's watch hand over its next answer even if
 * it equals the last one: needed whenever the batch is still held there.
 */
export async function deposerEtAcquitter(
  tire: MutationsTirees,
  oublierVeille: () => void,
): Promise<void> {
  try {
    await deposerLotRecu(tire);
  } catch (erreur) {
    // The host still holds the batch; the watch must hand over the same
    // answer again, though it equals the last one it handed.
    oublierVeille();
    throw erreur;
  }
  // A lost acknowledgement only means the batch is shown once more; the
  // watch must then hand it over though it equals the last answer.
  await acquitterMutationsWifi(numerosLot(tire.mutations), {
    comptes: Array.isArray(tire.comptes_maj),
    invitations: Array.isArray(tire.invitations_maj),
  }).catch(() => oublierVeille());
}

/** What one synchronisation cycle did, for its caller. */
export interface ResultatCycle {
  lance: boolean;
  appliquees: number;
  refusees: number;
  pousse: boolean;
}

export const CYCLE_NON_LANCE: ResultatCycle = {
  lance: false,
  appliquees: 0,
  refusees: 0,
  pousse: false,
};

/** What one cycle took in, summed over the inbox runs it made. */
export class BilanCycle {
  fiches = 0;
  comptes = 0;
  invitations = false;
  readonly refusees: { cle: string; motif: string }[] = [];
  /** A change reached the store, so the server's copy differs from it. */
  divergent = false;

  ajouter(r: BilanBoite): void {
    for (const issue of r.issues) {
      if (issue.statut === 'deja') continue;
      this.divergent = true;
      if (issue.statut === 'appliquee') this.fiches++;
      else this.refusees.push({ cle: issue.cle, motif: issue.motif });
    }
    this.comptes += r.comptes;
    this.invitations ||= r.invitations;
  }
}
