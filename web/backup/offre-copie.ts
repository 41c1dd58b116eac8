// At start, on an empty store: whether the host holds a copy of the club to
// offer back, and in which words. The copy never goes into the store by
// itself: the owner is asked first.
import { baseEstVide, type BaseKalvor } from '../core';
import { copieHotePossible, lireCopieClub } from '../bridge';
import { lireCopie, questionRestauration, type CopieLue } from './copie-club';

export type OffreCopieClub =
  | {
      type: 'offre';
      question: string;
      /** The host's words when it gives the previous copy in place of a damaged one. */
      avertissement?: string;
      copie: Extract<CopieLue, { ok: true }>;
    }
  | { type: 'refus'; message: string };

/** Null when there is nothing to offer or say (a store in use, no host, no copy). */
export async function chercherCopieClub(base?: BaseKalvor): Promise<OffreCopieClub | null> {
  if (!copieHotePossible()) return null;
  if (!(await baseEstVide(base))) return null;
  const gardee = await lireCopieClub();
  if (!gardee) return null;
  if (gardee.contenuJson === undefined) {
    return gardee.message ? { type: 'refus', message: gardee.message } : null;
  }
  const copie = lireCopie(gardee.contenuJson);
  if (!copie.ok) return { type: 'refus', message: copie.message };
  return {
    type: 'offre',
    question: questionRestauration(copie.nom, copie.enregistreLe),
    ...(gardee.message ? { avertissement: gardee.message } : {}),
    copie,
  };
}
