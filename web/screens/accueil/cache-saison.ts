// The records the season board is computed from, kept between two visits to
// Home on this device: reading 10 000 records at every return to Home costs
// ten times the rest of the screen. The store's change feed drops a table as
// soon as a committed write touches it, so what is kept is never older than
// the store; only the changed tables are read again.
import { catalogueModules, surveillerTables, type ValeursFiche } from '../../core';
import type { SourceFiches } from '../module/source';
import { calculerChiffresAccueil, type ChiffresAccueil } from './chiffres-saison';

export type FichesParTable = Record<string, ValeursFiche[]>;

export class CacheFichesSaison {
  private readonly fiches = new Map<string, ValeursFiche[]>();
  // Bumped by every change of a table: a read that overlapped a change is not kept.
  private readonly generations = new Map<string, number>();
  private arreter: (() => void) | null = null;
  private memo: { jour: string; fiches: FichesParTable; chiffres: ChiffresAccueil } | null = null;
  // Reads in flight, so that a second caller (the board after a warm-up
  // read) joins the first instead of reading the same table again.
  private readonly enCours = new Map<
    string,
    { generation: number; source: SourceFiches; liste: Promise<ValeursFiche[]> }
  >();

  private surveiller(): void {
    if (this.arreter) return;
    this.arreter = surveillerTables(
      catalogueModules.map((m) => m.table),
      (modifiees) => {
        for (const table of modifiees.keys()) {
          this.fiches.delete(table);
          this.generations.set(table, (this.generations.get(table) ?? 0) + 1);
        }
      },
    );
  }

  /** Every table when all are kept, else null. */
  lireSynchrone(): FichesParTable | null {
    if (!this.arreter || catalogueModules.some((m) => !this.fiches.has(m.table))) return null;
    return Object.fromEntries(catalogueModules.map((m) => [m.table, this.fiches.get(m.table)!]));
  }

  /** The ordinary records of every module, reading only the tables not kept. */
  async lire(source: SourceFiches): Promise<FichesParTable> {
    this.surveiller();
    const lues = await Promise.all(
      catalogueModules.map(async (m) => {
        const gardee = this.fiches.get(m.table);
        if (gardee) return gardee;
        const generation = this.generations.get(m.table) ?? 0;
        const courante = this.enCours.get(m.table);
        if (courante && courante.generation === generation && courante.source === source) {
          return await courante.liste;
        }
        const lecture = source.lire(m, false);
        this.enCours.set(m.table, { generation, source, liste: lecture });
        try {
          const liste = await lecture;
          if ((this.generations.get(m.table) ?? 0) === generation) this.fiches.set(m.table, liste);
          return liste;
        } finally {
          if (this.enCours.get(m.table)?.liste === lecture) this.enCours.delete(m.table);
        }
      }),
    );
    return Object.fromEntries(catalogueModules.map((m, i) => [m.table, lues[i] ?? []]));
  }

  /**
   * The board's figures for these records, computed once per set of kept
   * tables and per day: the warm-up read computes them before Home opens.
   */
  chiffres(fiches: FichesParTable, maintenant: Date = new Date()): ChiffresAccueil {
    const jour = maintenant.toDateString();
    const m = this.memo;
    if (
      m &&
      m.jour === jour &&
      catalogueModules.every((x) => m.fiches[x.table] === fiches[x.table])
    ) {
      return m.chiffres;
    }
    const chiffres = calculerChiffresAccueil(fiches, maintenant);
    this.memo = { jour, fiches, chiffres };
    return chiffres;
  }

  vider(): void {
    this.memo = null;
    this.arreter?.();
    this.arreter = null;
    this.fiches.clear();
    this.generations.clear();
    this.enCours.clear();
  }
}

/** One cache for the page's own store; tests empty it with `vider()`. */
export const cacheSaison = new CacheFichesSaison();
