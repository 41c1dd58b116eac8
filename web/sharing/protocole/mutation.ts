// The change a collaborator device sends to the LAN server, as it travels
// (`POST /api/wifi/mutate`) and as the principal pulls it back from the host's
// queue: the same object, with the queue number `seq` added by the host.
import type { ValeursFiche } from '../../core';
import { estObjet } from './requete';

export interface MutationCollaborateur {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: ValeursFiche;
  id?: string;
  base_version?: number;
  cree_le: string;
  /**
   * Earlier drafts of the same record this change took over, by `op_uuid`:
   * one of them may have reached the server before its answer was lost,
   * and the record it left there is this phone's own, not a conflict.
   */
  ops_absorbes?: string[];
  [membre: string]: unknown;
}

export function estMutation(valeur: unknown): valeur is MutationCollaborateur {
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur)) return false;
  const m = valeur as Record<string, unknown>;
  return (
    typeof m.op_uuid === 'string' &&
    m.op_uuid !== '' &&
    typeof m.table === 'string' &&
    (m.type === 'upsert' || m.type === 'delete')
  );
}

/** Members of a queued draft that only this device reads. */
export function pourLeServeur(mutation: MutationCollaborateur): MutationCollaborateur {
  const { ops_absorbes: _interne, ...envoi } = mutation;
  return envoi;
}

/** The version a record carries, -1 when it carries none. */
export function versionFiche(fiche: unknown): number {
  const v = estObjet(fiche) ? fiche.version_enregistrement : undefined;
  return typeof v === 'number' && Number.isSafeInteger(v) && v >= 0 ? v : -1;
}

/** The queue numbers of a pulled batch, which the host forgets once acknowledged. */
export function numerosLot(mutations: unknown): number[] {
  if (!Array.isArray(mutations)) return [];
  const numeros: number[] = [];
  for (const m of mutations) {
    const seq = m && typeof m === 'object' ? (m as { seq?: unknown }).seq : undefined;
    if (typeof seq === 'number' && Number.isSafeInteger(seq) && seq > 0) numeros.push(seq);
  }
  return numeros;
}

/** Table and record key of each pulled change (those without are skipped). */
export function clesTirees(mutations: readonly unknown[]): Map<string, Set<string>> {
  const cles = new Map<string, Set<string>>();
  for (const m of mutations) {
    if (!m || typeof m !== 'object') continue;
    const { table, id, record } = m as { table?: unknown; id?: unknown; record?: unknown };
    const cle =
      record && typeof record === 'object' ? (record as { id?: unknown }).id : (id ?? undefined);
    if (typeof table !== 'string' || typeof cle !== 'string') continue;
    cles.set(table, (cles.get(table) ?? new Set()).add(cle));
  }
  return cles;
}
