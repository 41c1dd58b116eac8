// Builds, from the principal's store, the snapshot the LAN server serves to
// collaborator devices: the principal's identity, accounts, invitations,
// records and tombstones, read in one transaction. It is a pure function of the store, so two builds from
// the same data give the same bytes.
import {
  lireDonneesPartagees,
  TABLES_MODULES,
  TABLES_PARTAGEES,
  type ClesModifiees,
  type DonneesPartagees,
} from '../../core';
import { ORDRE_SNAPSHOT, type MembreSnapshot } from '../protocole/snapshot';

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
export function snapshotDepuisDonnees(
  donnees: DonneesPartagees,
  options: OptionsSnapshot,
): Record<MembreSnapshot, unknown> {
  const valeurs: Record<MembreSnapshot, unknown> = {
    app_nom: options.application.nom,
    app_version: options.application.version,
    identifiant_paquet: options.application.identifiantPaquet,
    structure: options.structureAvecDefauts(donnees.structure) ?? null,
    comptes: donnees.comptes,
    invitations: invitationsPourServeur(donnees.invitations),
    // The only tables a phone may change: the host refuses any other.
    tables_modules: TABLES_MODULES,
    tables: donnees.tables,
    tombstones: donnees.tombstones,
    refus_mutations: donnees.refus_mutations,
  };
  const objet = {} as Record<MembreSnapshot, unknown>;
  for (const membre of ORDRE_SNAPSHOT) objet[membre] = valeurs[membre];
  return objet;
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

/** Members of the snapshot other than `tables`, in their order. */
const MEMBRES = ORDRE_SNAPSHOT.filter((m) => m !== 'tables');

/**
 * Builds the same bytes as `construireSnapshot` while re-reading only what
 * changed since the last build: the owner of the instance reports the
 * changed records (or whole tables) through `invalider`. Each record's text
 * is kept, so one changed record costs one read and one record's text. A
 * build that fails forgets everything, so the next one reads it all again.
 *
 * It also tells what changed since the last push it was told of
 * (`marquerPousse`): `delta` gives the partial push the host applies onto
 * that one, or `null` when only a whole snapshot will do.
 */
export class ConstructeurSnapshot {
  private readonly cache = new Map<string, TableEnCache>();
  /** Per table: the keys to re-read, or `null` for the whole table. */
  private readonly aRelire = new Map<string, Set<string> | null>();
  /** Per table: the keys whose text may differ from the last push. */
  private readonly aEnvoyer = new Map<string, Set<string>>();
  /** A table was read whole since the last push: no delta can say it. */
  private relueEntiere = true;
  /** Every member goes with the next delta (the server's copy moved). */
  private membresForces = false;
  /** Forced since the last read: taken in by the next read, not by a push in flight. */
  private forcees = new Map<string, Set<string>>();
  private membresAForcer = false;
  /** Text of each member other than tables, as last built and as last pushed. */
  private membres: Record<string, string> = {};
  private membresPousses: Record<string, string> = {};

  constructor(private readonly options: OptionsSnapshot) {}

  invalider(modifiees: ReadonlyMap<string, ClesModifiees>): void {
    for (const [table, cles] of modifiees) {
      const deja = this.aRelire.get(table);
      if (cles === null || deja === null) this.aRelire.set(table, null);
      else this.aRelire.set(table, new Set([...(deja ?? []), ...cles]));
    }
  }

  /**
   * Records the server changed on its side (collaborators' changes pulled):
   * the next delta carries the principal's version of each, changed here or
   * not, and every member.
   */
  forcerEnvoi(modifiees: ReadonlyMap<string, ReadonlySet<string>>): void {
    this.invalider(modifiees);
    for (const [table, cles] of modifiees) {
      const ensemble = this.forcees.get(table) ?? new Set<string>();
      for (const cle of cles) ensemble.add(cle);
      this.forcees.set(table, ensemble);
    }
    this.membresAForcer = true;
  }

  oublier(): void {
    this.cache.clear();
    this.aRelire.clear();
    this.aEnvoyer.clear();
    this.forcees.clear();
    this.relueEntiere = true;
  }

  async construire(): Promise<string> {
    await this.lire();
    return this.texte();
  }

  /** Reads what changed into the cache. */
  async lire(): Promise<void> {
    // What changed from here on is re-read by the next build.
    const entieres: string[] = [];
    const cles: Record<string, string[]> = {};
    for (const table of TABLES_PARTAGEES) {
      const relire = this.aRelire.get(table);
      if (!this.cache.has(table) || relire === null) entieres.push(table);
      else if (relire && relire.size > 0) cles[table] = [...relire];
    }
    this.aRelire.clear();
    for (const [table, forcees] of this.forcees) {
      this.aEnvoyer.set(table, new Set([...(this.aEnvoyer.get(table) ?? []), ...forcees]));
    }
    this.forcees = new Map();
    this.membresForces ||= this.membresAForcer;
    this.membresAForcer = false;
    let donnees: DonneesPartagees;
    try {
      donnees = await lireDonneesPartagees(undefined, { tables: entieres, cles });
    } catch (erreur) {
      this.oublier();
      throw erreur;
    }
    if (entieres.length > 0) this.relueEntiere = true;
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
      const envoyer = this.aEnvoyer.get(table) ?? new Set<string>();
      for (const cle of lues) {
        const fiche = trouvees.get(cle);
        const i = position(enCache.ordre, cle);
        const presente = enCache.ordre[i] === cle;
        if (fiche) {
          const texte = json(fiche);
          if (texte !== enCache.textes.get(cle)) envoyer.add(cle);
          enCache.textes.set(cle, texte);
          if (!presente) enCache.ordre.splice(i, 0, cle);
        } else if (presente) {
          envoyer.add(cle);
          enCache.textes.delete(cle);
          enCache.ordre.splice(i, 1);
        }
      }
      if (envoyer.size > 0) this.aEnvoyer.set(table, envoyer);
      enCache.texte = null;
    }
    const objet = snapshotDepuisDonnees(donnees, this.options);
    this.membres = {};
    for (const membre of MEMBRES) this.membres[membre] = json(objet[membre]);
  }

  /** The whole snapshot text as last read. */
  texte(): string {
    const m = this.membres;
    const tables = TABLES_PARTAGEES.map((t) => `${json(t)}:${this.texteTable(t)}`).join(',');
    const parties = ORDRE_SNAPSHOT.map(
      (membre) => `${json(membre)}:${membre === 'tables' ? `{${tables}}` : m[membre]}`,
    );
    return `{${parties.join(',')}}`;
  }

  /**
   * The partial push from the last push (which gave `revisionBase`) to what
   * was last read: per changed table the removed keys and the written
   * records with their place in the table; the other members only when
   * their text changed. `null` when a table was read whole since; `''`
   * when there is nothing to send.
   */
  delta(revisionBase: number): string | null {
    if (this.relueEntiere) return null;
    const parties: string[] = [];
    for (const [table, cles] of this.aEnvoyer) {
      const enCache = this.cache.get(table);
      if (!enCache) return null;
      const retirees: string[] = [];
      const placees: [number, string][] = [];
      for (const cle of cles) {
        const i = position(enCache.ordre, cle);
        if (enCache.ordre[i] === cle) placees.push([i, cle]);
        else retirees.push(cle);
      }
      placees.sort((a, b) => a[0] - b[0]);
      parties.push(
        `${json(table)}:{"retirees":${json(retirees)}` +
          `,"fiches":[${placees.map(([, cle]) => enCache.textes.get(cle)).join(',')}]` +
          `,"positions":${json(placees.map(([i]) => i))}}`,
      );
    }
    const membres = Object.entries(this.membres).filter(
      ([membre, texte]) => this.membresForces || this.membresPousses[membre] !== texte,
    );
    if (parties.length === 0 && membres.length === 0) return '';
    return (
      `{"revision_base":${revisionBase},"tables":{${parties.join(',')}}` +
      membres.map(([membre, texte]) => `,${json(membre)}:${texte}`).join('') +
      '}'
    );
  }

  /** What was last read is now what the server holds. */
  marquerPousse(): void {
    this.aEnvoyer.clear();
    this.relueEntiere = false;
    this.membresForces = false;
    this.membresPousses = { ...this.membres };
  }

  private texteTable(table: string): string {
    const enCache = this.cache.get(table);
    if (!enCache) return '[]';
    enCache.texte ??= `[${enCache.ordre.map((cle) => enCache.textes.get(cle)).join(',')}]`;
    return enCache.texte;
  }
}
