// What the journal screen reads and shows: the newest entries, the check of
// the whole chain in slices that leave the page responsive, and the texts of
// the result line and the digest cells.
import {
  compterJournal,
  HASH_INITIAL,
  lireJournalRecent,
  parcourirJournal,
  type BaseKalvor,
  type EntreeJournal,
  type ResultatVerificationJournal,
} from '../core';
import { horodatageVersAffichage } from '../format';
import { premiereEmpreinteFausseJs, type PremiereEmpreinteFausse } from './empreintes-lot';

export const NOMBRE_ENTREES_ECRAN_JOURNAL = 80;
/** Longest stretch of hashing before the page gets the main thread back. */
export const TRANCHE_VERIFICATION_MS = 12;
export const DUREE_MARQUE_COPIE_MS = 1_800;
export const LONGUEUR_EMPREINTE_ECRAN = 10;
export const LONGUEUR_EMPREINTE_DOCUMENT = 16;

/** The newest entries, newest first, read through the time index. */
export function lireJournalEcran(base?: BaseKalvor): Promise<EntreeJournal[]> {
  return lireJournalRecent(NOMBRE_ENTREES_ECRAN_JOURNAL, base);
}

/** Gives the main thread back so input and painting run between slices. */
export function cederFilPrincipal(): Promise<void> {
  const planificateur = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (planificateur && typeof planificateur.yield === 'function') return planificateur.yield();
  return new Promise((ok) => setTimeout(ok, 0));
}

export interface OptionsVerification {
  base?: BaseKalvor;
  taillePage?: number;
  /** How the check pauses; the main thread by default. */
  ceder?: () => Promise<void>;
  horloge?: () => number;
  /** How a page's digests are checked; one JavaScript digest per entry by default. */
  empreintes?: PremiereEmpreinteFausse;
}

/**
 * Checks the whole chain as `verifierChaine` does, reading the journal page
 * by page and pausing every few milliseconds, so a journal of any length
 * neither loads at once nor freezes the page.
 */
export async function verifierJournalParTranches(
  options: OptionsVerification = {},
): Promise<ResultatVerificationJournal> {
  const ceder = options.ceder ?? cederFilPrincipal;
  const horloge = options.horloge ?? (() => performance.now());
  const base = options.base;
  const premiereFausse = options.empreintes ?? premiereEmpreinteFausseJs;
  let attendu = HASH_INITIAL;
  let position = 0;
  let anomalie: number | undefined;
  let debutTranche = horloge();
  await parcourirJournal(
    async (page) => {
      const fausse = premiereFausse(page);
      for (let i = 0; i < page.length; i++) {
        const e = page[i];
        if (e.hash_precedent !== attendu || i === fausse) {
          anomalie = position;
          return false;
        }
        attendu = e.hash_courant;
        position++;
        if (horloge() - debutTranche > TRANCHE_VERIFICATION_MS) {
          await ceder();
          debutTranche = horloge();
        }
      }
      return true;
    },
    options.taillePage,
    base,
  );
  if (anomalie === undefined) return { intact: true, total: position };
  // The total counts every entry, also those after the first broken one.
  return { intact: false, total: await compterJournal(base), anomalieIndex: anomalie };
}

export function texteResultatVerification(r: ResultatVerificationJournal): string {
  return r.intact
    ? `Chaîne SHA-256 intacte (${r.total} entrées).`
    : `Anomalie détectée à l'index ${r.anomalieIndex ?? 0}.`;
}

/** "2026-12-01T10:00:00.000Z" as "2026-12-01 10:00:00", on the screen and on paper. */
export const horodatageJournal = (horodatage: string): string =>
  horodatageVersAffichage(horodatage);

export const empreinteCourte = (hash: string): string => hash.slice(0, LONGUEUR_EMPREINTE_ECRAN);

export const infobulleEmpreinte = (hash: string): string =>
  `Copier l'empreinte intégrale : ${hash}`;
