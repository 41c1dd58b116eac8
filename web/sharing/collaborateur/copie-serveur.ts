// The principal's shared tables as a collaborator device last read them,
// before its drafts are laid over them, with the validator and revision of
// that read. Whole snapshots replace the copy, partial answers are laid on
// it, and this device's accepted changes are done to it as the server did.
import { TABLES_PARTAGEES, type ValeursFiche } from '../../core';
import type { MutationCollaborateur } from '../protocole/mutation';
import { appliquerPartiel, tablesDuSnapshot } from '../protocole/snapshot';

export function tablesVides(): Record<string, ValeursFiche[]> {
  return Object.fromEntries(TABLES_PARTAGEES.map((t) => [t, [] as ValeursFiche[]]));
}

/** What the server does to its copy for an accepted change, done to this device's copy. */
function tablesApresAccepte(
  tables: Record<string, ValeursFiche[]>,
  mutation: MutationCollaborateur,
  stockee: ValeursFiche | null,
): Record<string, ValeursFiche[]> {
  const liste = tables[mutation.table];
  if (!liste) return tables;
  if (mutation.type === 'delete') {
    const id = String(mutation.id ?? '');
    return { ...tables, [mutation.table]: liste.filter((f) => String(f.id) !== id) };
  }
  if (!stockee) return tables;
  const id = String(stockee.id ?? '');
  const position = liste.findIndex((f) => String(f.id) === id);
  return {
    ...tables,
    [mutation.table]:
      position >= 0 ? liste.map((f, i) => (i === position ? stockee : f)) : [...liste, stockee],
  };
}

export class CopieServeur {
  tables: Record<string, ValeursFiche[]> = tablesVides();
  validateur = '';
  revisionLue: number | null = null;
  // Moves whenever this device changes `tables` itself, so a read that
  // started before such a change does not lay its older copy over it.
  generation = 0;

  /** A whole snapshot answer becomes the copy. */
  prendre(j: Record<string, unknown>, validateur: string): void {
    this.tables = tablesDuSnapshot(j.tables);
    this.validateur = validateur;
    this.revisionLue =
      typeof j.revision === 'number' && Number.isSafeInteger(j.revision) ? j.revision : null;
    this.generation += 1;
  }

  /**
   * The whole tables a partial answer gives once laid on the copy. One that
   * does not start from the revision held is not laid: null, and the
   * validator is dropped so that the next read is a whole one.
   */
  tablesApresPartiel(j: Record<string, unknown>): Record<string, ValeursFiche[]> | null {
    if (this.revisionLue === null || j.revision_base !== this.revisionLue) {
      this.validateur = '';
      return null;
    }
    return appliquerPartiel(this.tables, j.tables);
  }

  /** This account's answer as the server stored it, in place of its earlier one. */
  poserReponse(table: string, record: ValeursFiche): void {
    const id = String(record.id);
    const liste = (this.tables[table] ?? []).filter((f) => String(f.id) !== id);
    this.tables = { ...this.tables, [table]: [...liste, record] };
    this.generation += 1;
  }

  appliquerAccepte(mutation: MutationCollaborateur, stockee: ValeursFiche | null): void {
    this.tables = tablesApresAccepte(this.tables, mutation, stockee);
    this.generation += 1;
  }

  /** A new session starts from nothing the previous one read. */
  oublier(): void {
    this.tables = tablesVides();
    this.validateur = '';
    this.revisionLue = null;
    this.generation += 1;
  }
}
