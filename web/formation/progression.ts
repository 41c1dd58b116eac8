// A learner's results per module (rows of the `formation` table): how a new
// mark is kept, and which stored rows may be believed. A row only improves:
// the kept mark never falls and the pass date, issue date and reference,
// once set, never change.
import { dateDuJour, type ProgressionFormation } from '../core';
import { APPLICATION } from '../types';
import { NOTE_MAX, SEUIL_REUSSITE, type ModuleFormation } from './questions';

export type EtatFormation = 'reussi' | 'en_cours';

export interface LigneFormation extends ProgressionFormation {
  apprenant_id: string;
  module_id: string;
  etat: EtatFormation;
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
}

const DATE_JJ_MM_AAAA = /^\d{2}\/\d{2}\/\d{4}$/;

export function idProgression(apprenant: string, moduleId: string): string {
  return `${apprenant}::${moduleId}`;
}

function quatreDerniersChiffres(ms: number): string {
  return String(Math.abs(Math.trunc(ms)) % 10000).padStart(4, '0');
}

/** Fixed at a learner's first evaluation of a module, e.g. "CERT-QVN-MODULE1-1184". */
export function referenceCertificat(moduleId: string, ms: number): string {
  return `CERT-${APPLICATION.prefixeDocuments}-${moduleId.toUpperCase()}-${quatreDerniersChiffres(ms)}`;
}

export function referenceDiplome(ms: number): string {
  return `DIPL-${APPLICATION.prefixeDocuments}-${quatreDerniersChiffres(ms)}`;
}

export function etatDeNote(note: number): EtatFormation {
  return note >= SEUIL_REUSSITE ? 'reussi' : 'en_cours';
}

/**
 * A stored row as this learner may rely on it, or null. Rows of another
 * learner, of no known module, or with a mark outside 0..20 are ignored;
 * the state is derived from the mark, never taken from the row.
 */
export function ligneValide(
  brute: unknown,
  apprenant: string,
  modulesConnus: readonly string[],
): LigneFormation | null {
  if (!brute || typeof brute !== 'object' || Array.isArray(brute)) return null;
  const l = brute as Record<string, unknown>;
  if (l.apprenant_id !== apprenant) return null;
  if (typeof l.module_id !== 'string' || !modulesConnus.includes(l.module_id)) return null;
  const note = l.note;
  if (typeof note !== 'number' || !Number.isFinite(note) || note < 0 || note > NOTE_MAX) {
    return null;
  }
  const date = (v: unknown): string | undefined =>
    typeof v === 'string' && DATE_JJ_MM_AAAA.test(v) ? v : undefined;
  const ligne: LigneFormation = {
    ...l,
    id: idProgression(apprenant, l.module_id),
    apprenant_id: apprenant,
    module_id: l.module_id,
    etat: etatDeNote(note),
    note,
    reference: typeof l.reference === 'string' && l.reference.trim() !== '' ? l.reference : '',
  };
  const reussite = date(l.date_reussite);
  const delivrance = date(l.date_delivrance);
  if (reussite) ligne.date_reussite = reussite;
  else delete ligne.date_reussite;
  if (delivrance) ligne.date_delivrance = delivrance;
  else delete ligne.date_delivrance;
  return ligne;
}

/** The learner's believable rows by module id (the last one wins if a module repeats). */
export function progressionApprenant(
  lignes: readonly unknown[],
  apprenant: string,
  modulesConnus: readonly string[],
): Map<string, LigneFormation> {
  const resultat = new Map<string, LigneFormation>();
  for (const brute of lignes) {
    const ligne = ligneValide(brute, apprenant, modulesConnus);
    if (ligne) resultat.set(ligne.module_id, ligne);
  }
  return resultat;
}

/** The row after a new mark: the better mark is kept, dates and reference once set stay. */
export function ligneApresEvaluation(
  existante: LigneFormation | undefined,
  demande: { apprenant: string; moduleId: string; note: number; maintenant: Date },
): LigneFormation {
  const note = Math.max(existante?.note ?? 0, demande.note);
  const aujourdhui = dateDuJour(demande.maintenant);
  const ligne: LigneFormation = {
    ...existante,
    id: idProgression(demande.apprenant, demande.moduleId),
    apprenant_id: demande.apprenant,
    module_id: demande.moduleId,
    etat: etatDeNote(note),
    note,
    reference:
      existante?.reference || referenceCertificat(demande.moduleId, demande.maintenant.getTime()),
  };
  if (note >= SEUIL_REUSSITE) {
    ligne.date_reussite = existante?.date_reussite ?? aujourdhui;
    ligne.date_delivrance = existante?.date_delivrance ?? aujourdhui;
  }
  return ligne;
}

export function estReussi(ligne: LigneFormation | undefined): boolean {
  return ligne !== undefined && ligne.note >= SEUIL_REUSSITE;
}

export function nombreModulesReussis(
  progression: ReadonlyMap<string, LigneFormation>,
  modules: readonly ModuleFormation[],
): number {
  return modules.filter((m) => estReussi(progression.get(m.id))).length;
}

/** The diploma is open only when every module has reached the pass mark. */
export function diplomeAcquis(
  progression: ReadonlyMap<string, LigneFormation>,
  modules: readonly ModuleFormation[],
): boolean {
  return modules.length > 0 && nombreModulesReussis(progression, modules) === modules.length;
}
