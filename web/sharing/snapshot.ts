// The snapshot the LAN server serves to collaborator devices: the
// principal's identity, accounts, invitations, records and tombstones, read
// in one transaction. It is a pure function of the store, so two builds from
// the same data give the same bytes.
import {
  lireDonneesPartagees,
  TABLES_MODULES,
  type ClesModifiees,
  type DonneesPartagees,
} from '../core';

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

/** One module table as last read: its keys in store order and each record's text. */
interface TableEnCache {
  ordre: string[];
  textes: Map<string, string>;
  /** The table's whole text, kept until one of its records changes. */
  texte: string | null;
}

/** Position of `cle` in the sorted `ordre` (where it is, or where it would go). */
function position(ordre: readonly string[], cle: string): number {
  let bas = 0;
  let haut = ordre.length;
  while (bas < haut) {
    const milieu = (bas + haut) >>> 1;
    if (ordre[milieu] < cle) bas = milieu + 1;
    else haut = milieu;
  }
  return bas;
}

/**
 * Builds the same bytes as `construireSnapshot` while re-reading only what
 * changed since the last build: the owner of the instance reports the
 * changed records (or whole tables) through `invalider`. Each record's text
 * is kept, so one changed record costs one read and one record's text. A
 * build that fails forgets everything, so the next one reads it all again.
 */
export class ConstructeurSnapshot {
  private readonly cache = new Map<string, TableEnCache>();
  /** Per table: the keys to re-read, or `null` for the whole table. */
  private readonly aRelire = new Map<string, Set<string> | null>();

  constructor(private readonly options: OptionsSnapshot) {}

  invalider(modifiees: ReadonlyMap<string, ClesModifiees>): void {
    for (const [table, cles] of modifiees) {
      const deja = this.aRelire.get(table);
      if (cles === null || deja === null) this.aRelire.set(table, null);
      else this.aRelire.set(table, new Set([...(deja ?? []), ...cles]));
    }
  }

  oublier(): void {
    this.cache.clear();
    this.aRelire.clear();
  }

  async construire(): Promise<string> {
    // What changed from here on is re-read by the next build.
    const entieres: string[] = [];
    const cles: Record<string, string[]> = {};
    for (const table of TABLES_MODULES) {
      const relire = this.aRelire.get(table);
      if (!this.cache.has(table) || relire === null) entieres.push(table);
      else if (relire && relire.size > 0) cles[table] = [...relire];
    }
    this.aRelire.clear();
    let donnees: DonneesPartagees;
    try {
      donnees = await lireDonneesPartagees(undefined, { tables: entieres, cles });
    } catch (erreur) {
      this.oublier();
      throw erreur;
    }
    for (const table of entieres) {
      const fiches = donnees.tables[table] ?? [];
      // Keys other than text do not sort as the store sorts them: such a
      // table is read whole every time.
      if (fiches.some((f) => typeof f.id !== 'string')) this.aRelire.set(table, null);
      this.cache.set(table, {
        ordre: fiches.map((f) => f.id),
        textes: new Map(fiches.map((f) => [f.id, json(f)])),
        texte: null,
      });
    }
    for (const [table, lues] of Object.entries(cles)) {
      const enCache = this.cache.get(table)!;
      const trouvees = new Map((donnees.tables[table] ?? []).map((f) => [f.id, f]));
      for (const cle of lues) {
        const fiche = trouvees.get(cle);
        const i = position(enCache.ordre, cle);
        const presente = enCache.ordre[i] === cle;
        if (fiche) {
          enCache.textes.set(cle, json(fiche));
          if (!presente) enCache.ordre.splice(i, 0, cle);
        } else if (presente) {
          enCache.textes.delete(cle);
          enCache.ordre.splice(i, 1);
        }
      }
      enCache.texte = null;
    }
    const objet = snapshotDepuisDonnees(donnees, this.options);
    const tables = TABLES_MODULES.map((t) => `${json(t)}:${this.texteTable(t)}`).join(',');
    return (
      `{"app_nom":${json(objet.app_nom)},"app_version":${json(objet.app_version)}` +
      `,"identifiant_paquet":${json(objet.identifiant_paquet)},"structure":${json(objet.structure)}` +
      `,"comptes":${json(objet.comptes)},"invitations":${json(objet.invitations)}` +
      `,"tables":{${tables}},"tombstones":${json(objet.tombstones)}}`
    );
  }

  private texteTable(table: string): string {
    const enCache = this.cache.get(table);
    if (!enCache) return '[]';
    enCache.texte ??= `[${enCache.ordre.map((cle) => enCache.textes.get(cle)).join(',')}]`;
    return enCache.texte;
  }
}
