// What the journal screen reads and shows: the newest entries, the check of
// the whole chain in slices that leave the page responsive, and the texts of
// the result line and the digest cells.
import {
  compterJournal,
  coupesJournal,
  HASH_INITIAL,
  lireJournalRecent,
  parcourirJournal,
  type BaseKalvor,
  type BornesJournal,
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
  /** Stretches read side by side; one by default. */
  troncons?: number;
}

/**
 * What one stretch of the journal says about itself: its entries' own
 * digests and the links inside it are checked; the link into its first entry
 * is left to whoever knows the stretch before (`assemblerTroncons`).
 */
export interface TronconVerifie {
  /** Entries read, up to and excluding the first broken one. */
  total: number;
  /** Position of the first broken entry inside the stretch. */
  anomalie?: number;
  /** The first entry's `hash_precedent`, the last checked entry's `hash_courant`. */
  premierPrecedent?: string;
  dernierCourant?: string;
}

/**
 * Checks one stretch of the journal page by page, pausing every few
 * milliseconds. With `precedent` the first entry must link to it; without,
 * its link is reported in `premierPrecedent` for the caller to check.
 */
export async function verifierTroncon(
  bornes: BornesJournal,
  precedent: string | undefined,
  options: OptionsVerification = {},
): Promise<TronconVerifie> {
  const ceder = options.ceder ?? cederFilPrincipal;
  const horloge = options.horloge ?? (() => performance.now());
  const premiereFausse = options.empreintes ?? premiereEmpreinteFausseJs;
  let attendu = precedent;
  let premierPrecedent: string | undefined;
  let position = 0;
  let anomalie: number | undefined;
  let debutTranche = horloge();
  await parcourirJournal(
    async (page) => {
      const fausse = premiereFausse(page);
      for (let i = 0; i < page.length; i++) {
        const e = page[i];
        if (position === 0) {
          premierPrecedent = e.hash_precedent;
          attendu ??= e.hash_precedent;
        }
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
    options.base,
    bornes,
  );
  return {
    total: position,
    anomalie,
    premierPrecedent,
    dernierCourant: position > 0 ? attendu : undefined,
  };
}

/**
 * Joins stretches checked apart, in journal order, into the result one pass
 * over the whole chain gives: the first broken entry, by its position in the
 * journal, whether its own digest or its link to the stretch before is wrong.
 */
export async function assemblerTroncons(
  troncons: readonly TronconVerifie[],
  base?: BaseKalvor,
): Promise<ResultatVerificationJournal> {
  let attendu = HASH_INITIAL;
  let position = 0;
  for (const t of troncons) {
    if (t.total === 0 && t.anomalie === undefined) continue;
    let anomalie = t.anomalie;
    if (t.premierPrecedent !== attendu) anomalie = 0;
    if (anomalie !== undefined) {
      // The total counts every entry, also those after the first broken one.
      return {
        intact: false,
        total: await compterJournal(base),
        anomalieIndex: position + anomalie,
      };
    }
    attendu = t.dernierCourant ?? attendu;
    position += t.total;
  }
  return { intact: true, total: position };
}

/**
 * Checks the whole chain as `verifierChaine` does, reading the journal page
 * by page and pausing every few milliseconds, so a journal of any length
 * neither loads at once nor freezes the page. With `troncons`, the journal
 * is cut into that many stretches of whole times, checked together and
 * joined into the result one pass gives.
 */
export async function verifierJournalParTranches(
  options: OptionsVerification = {},
): Promise<ResultatVerificationJournal> {
  const parts = Math.max(1, Math.floor(options.troncons ?? 1));
  const bornes = parts > 1 ? await coupesJournal(parts, options.base) : [{}];
  // Stretches are read side by side: the store answers several ranged reads
  // at once faster than the same reads one after the other.
  const troncons = await Promise.all(
    bornes.map((b, k) => verifierTroncon(b, k === 0 ? HASH_INITIAL : undefined, options)),
  );
  return assemblerTroncons(troncons, options.base);
}

/** "2026-12-01T10:00:00.000Z" as "2026-12-01 10:00:00", on the screen and on paper. */
export const horodatageJournal = (horodatage: string): string =>
  horodatageVersAffichage(horodatage);

export const empreinteCourte = (hash: string): string => hash.slice(0, LONGUEUR_EMPREINTE_ECRAN);

export const infobulleEmpreinte = (hash: string): string =>
  `Copier l'empreinte intégrale : ${hash}`;
