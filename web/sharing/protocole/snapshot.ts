// What the principal's sharing publishes, as it travels: the snapshot a
// collaborator device reads (`GET /api/wifi/snapshot`), the partial answer
// that brings only what changed since a revision (`?partiel=1`), and the
// sessions the host lists in its state.
import { TABLES_PARTAGEES, type ValeursFiche } from '../../core';
import { estObjet } from './requete';

/**
 * The snapshot's members in the order they are written: the one place that
 * order is set (the object below and the text the builder joins follow it).
 */
export const ORDRE_SNAPSHOT = [
  'app_nom',
  'app_version',
  'identifiant_paquet',
  'structure',
  'comptes',
  'invitations',
  'tables_modules',
  'tables',
  'tombstones',
  'refus_mutations',
] as const;

export type MembreSnapshot = (typeof ORDRE_SNAPSHOT)[number];

/** A session of a collaborator device, as the host's server state lists it. */
export interface SessionPartage {
  token: string;
  identifiant?: string;
  nom_complet?: string;
  role?: string;
  device_label?: string;
  derniere_activite_ms?: number;
  [membre: string]: unknown;
}

/** The shared tables of a snapshot answer (modules and answers); a missing or malformed table reads as empty. */
export function tablesDuSnapshot(recues: unknown): Record<string, ValeursFiche[]> {
  const source = estObjet(recues) ? recues : {};
  const liste: Record<string, ValeursFiche[]> = {};
  for (const table of TABLES_PARTAGEES) {
    const recue = source[table];
    liste[table] = Array.isArray(recue) ? recue.filter(estObjet) : [];
  }
  return liste;
}

/**
 * A partial answer's `tables` laid on a copy: per table either `toutes` (the
 * whole table again), or the records written (`fiches`) and the ids gone
 * (`retirees`) since the revision the copy was read at.
 */
export function appliquerPartiel(
  copie: Readonly<Record<string, ValeursFiche[]>>,
  recues: unknown,
): Record<string, ValeursFiche[]> {
  const changees = estObjet(recues) ? recues : {};
  const tables = { ...copie };
  for (const table of TABLES_PARTAGEES) {
    const c = changees[table];
    if (!estObjet(c)) continue;
    if (Array.isArray(c.toutes)) {
      tables[table] = c.toutes.filter(estObjet);
      continue;
    }
    const retirees = new Set(Array.isArray(c.retirees) ? c.retirees.map(String) : []);
    const ecrites = Array.isArray(c.fiches) ? c.fiches.filter(estObjet) : [];
    const parId = new Map(ecrites.map((f) => [String(f.id), f]));
    const liste = (tables[table] ?? [])
      .filter((f) => !retirees.has(String(f.id)))
      .map((f) => {
        const neuve = parId.get(String(f.id));
        if (neuve) parId.delete(String(f.id));
        return neuve ?? f;
      });
    tables[table] = [...liste, ...parId.values()];
  }
  return tables;
}
