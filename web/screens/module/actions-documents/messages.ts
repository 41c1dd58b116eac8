// Messages the module view shows after a document action.
import { LIBELLE_ORIENTATION } from '../../../documents';
import type { Orientation } from '../../../documents';

function texteErreur(erreur: unknown): string {
  if (erreur instanceof Error) return erreur.message;
  return typeof erreur === 'string' ? erreur : String(erreur);
}

/** The host's sentence, then the orientation as a sentence of its own (no brackets in brackets). */
function avecOrientation(message: string, libelle: string): string {
  const phrase = /[.!?…]$/.test(message.trim()) ? message.trim() : `${message.trim()}.`;
  return `${phrase} Orientation : ${libelle}.`;
}

export function messageImpression(r: { ok: boolean; message?: string }, o: Orientation): string {
  if (!r.message && !r.ok) return 'Impression impossible.';
  return avecOrientation(r.message || 'Impression prête.', LIBELLE_ORIENTATION[o]);
}

export function messageExport(r: { ok: boolean; message?: string }, o: Orientation): string {
  if (!r.message && !r.ok) return "Échec de l'export PDF.";
  return avecOrientation(r.message || 'Export PDF terminé.', LIBELLE_ORIENTATION[o]);
}

export const erreurImpression = (e: unknown): string => `Erreur impression : ${texteErreur(e)}`;
export const erreurExport = (e: unknown): string => `Erreur export PDF : ${texteErreur(e)}`;
