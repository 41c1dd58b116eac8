// Messages the module view shows after a document action.
import { LIBELLE_ORIENTATION } from '../../../documents';
import type { Orientation } from '../../../documents';

function texteErreur(erreur: unknown): string {
  if (erreur instanceof Error) return erreur.message;
  return typeof erreur === 'string' ? erreur : String(erreur);
}

export function messageImpression(r: { ok: boolean; message?: string }, o: Orientation): string {
  const libelle = LIBELLE_ORIENTATION[o];
  if (r.message) return `${r.message} (${libelle})`;
  return r.ok ? `Impression prête (${libelle}).` : 'Impression impossible.';
}

export function messageExport(r: { ok: boolean; message?: string }, o: Orientation): string {
  const libelle = LIBELLE_ORIENTATION[o];
  if (r.message) return `${r.message} (${libelle})`;
  return r.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.";
}

export const erreurImpression = (e: unknown): string => `Erreur impression : ${texteErreur(e)}`;
export const erreurExport = (e: unknown): string => `Erreur export PDF : ${texteErreur(e)}`;
