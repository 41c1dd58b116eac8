// The snapshot the LAN server serves to collaborator devices: the
// principal's identity, accounts, invitations, records and tombstones, read
// in one transaction. It is a pure function of the store, so two builds from
// the same data give the same bytes.
import { lireDonneesPartagees, type DonneesPartagees } from '../core';

export interface IdentiteApplication {
  nom: string;
  version: string;
  identifiantPaquet: string;
}

export interface OptionsSnapshot {
  application: IdentiteApplication;
  /** Lays the stored organisation identity over its defaults. */
  structureAvecDefauts: (stockee: unknown) => unknown;
}

/** Invitations carry `expire_le_ms` for the server; older ones only had `expire_le`. */
export function invitationsPourServeur(invitations: readonly unknown[]): unknown[] {
  return invitations.map((invitation) => {
    if (!invitation || typeof invitation !== 'object' || Array.isArray(invitation)) {
      return invitation;
    }
    const i = invitation as Record<string, unknown>;
    if (typeof i.expire_le_ms === 'number' || typeof i.expire_le !== 'string') return i;
    const ms = Date.parse(i.expire_le);
    return Number.isFinite(ms) ? { ...i, expire_le_ms: ms } : i;
  });
}

/** The snapshot object in its member order, from data already read. */
export function snapshotDepuisDonnees(donnees: DonneesPartagees, options: OptionsSnapshot) {
  return {
    app_nom: options.application.nom,
    app_version: options.application.version,
    identifiant_paquet: options.application.identifiantPaquet,
    structure: options.structureAvecDefauts(donnees.structure),
    comptes: donnees.comptes,
    invitations: invitationsPourServeur(donnees.invitations),
    tables: donnees.tables,
    tombstones: donnees.tombstones,
  };
}

/** JSON text of the snapshot, built from the store as it is now. */
export async function construireSnapshot(options: OptionsSnapshot): Promise<string> {
  return JSON.stringify(snapshotDepuisDonnees(await lireDonneesPartagees(), options));
}
