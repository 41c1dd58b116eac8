// Messages the module view shows after a document action.
import { LIBELLE_ORIENTATION_COURT } from '../../../documents';
import type { Orientation } from '../../../documents';
import { texteErreur } from '../../../commun';

/**
 * The host's sentence with the orientation's short form in brackets before
 * its final stop ("Fichier enregistré dans : … (A4 Paysage)"); the long
 * label carries brackets of its own and is never put inside others.
 */
function avecOrientation(message: string, o: Orientation): string {
  const m = message.trim();
  const fin = /[.!?…]$/.test(m) ? m.slice(-1) : '';
  return `${fin ? m.slice(0, -1) : m} (${LIBELLE_ORIENTATION_COURT[o]})${fin}`;
}

export function messageImpression(r: { ok: boolean; message?: string }, o: Orientation): string {
  if (!r.message && !r.ok) return 'Impression impossible.';
  return avecOrientation(r.message || 'Impression prête.', o);
}

export function messageExport(r: { ok: boolean; message?: string }, o: Orientation): string {
  if (!r.message && !r.ok) return "Échec de l'export PDF.";
  return avecOrientation(r.message || 'Export PDF terminé.', o);
}

export const erreurImpression = (e: unknown): string => `Erreur impression : ${texteErreur(e)}`;
export const erreurExport = (e: unknown): string => `Erreur export PDF : ${texteErreur(e)}`;
