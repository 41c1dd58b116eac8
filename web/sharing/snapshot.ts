// The snapshot the LAN server serves to collaborator devices: the
// principal's identity, accounts, invitations, records and tombstones, read
// in one transaction. It is a pure function of the store, so two builds from
// the same data give the same bytes.
import { lireDonneesPartagees, TABLES_MODULES, type DonneesPartagees } from '../core';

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
    structure: options.structureAvecDefauts(donnees.structure) ?? null,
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

const json = (valeur: unknown): string => JSON.stringify(valeur) ?? 'null';

/**
 * Builds the same bytes as `construireSnapshot` while re-reading only the
 * module tables that changed since they were last read: the owner of the
 * instance reports changed tables through `invalider`. A table changed while
 * it is being read is used for this build but not kept, so a stale copy is
 * never reused.
 */
export class ConstructeurSnapshot {
  private readonly fragments = new Map<string, string>();
  private readonly generations = new Map<string, number>();

  constructor(private readonly options: OptionsSnapshot) {}

  invalider(tables: Iterable<string>): void {
    for (const table of tables) {
      this.generations.set(table, (this.generations.get(table) ?? 0) + 1);
      this.fragments.delete(table);
    }
  }

  oublier(): void {
    this.fragments.clear();
  }

  async construire(): Promise<string> {
    const manquantes = TABLES_MODULES.filter((t) => !this.fragments.has(t));
    const avant = new Map(manquantes.map((t) => [t, this.generations.get(t) ?? 0]));
    const donnees = await lireDonneesPartagees(undefined, { tables: manquantes });
    const lues = new Map<string, string>();
    for (const table of manquantes) {
      const texte = json(donnees.tables[table]);
      lues.set(table, texte);
      if ((this.generations.get(table) ?? 0) === avant.get(table)) this.fragments.set(table, texte);
    }
    const objet = snapshotDepuisDonnees(donnees, this.options);
    const tables = TABLES_MODULES.map(
      (t) => `${json(t)}:${lues.get(t) ?? this.fragments.get(t) ?? '[]'}`,
    ).join(',');
    return (
      `{"app_nom":${json(objet.app_nom)},"app_version":${json(objet.app_version)}` +
      `,"identifiant_paquet":${json(objet.identifiant_paquet)},"structure":${json(objet.structure)}` +
      `,"comptes":${json(objet.comptes)},"invitations":${json(objet.invitations)}` +
      `,"tables":{${tables}},"tombstones":${json(objet.tombstones)}}`
    );
  }
}
