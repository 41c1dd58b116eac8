// Rules of the "JJ/MM/AAAA" date entry: the typing mask, the checks with their
// messages, segment selection and the month grid of the calendar popover.

import { aujourdhui } from '../../../format';

export const LONGUEUR_DATE_FR = 10;
export const ANNEE_MIN_VALIDE = 1900;
export const ANNEE_MAX_VALIDE = 2100;
export const ANNEE_MIN_CALENDRIER = 1920;
export const ANNEE_MAX_CALENDRIER = 2050;
export const PAS_DECENNIE_ANNEES = 10;
/** A second touch within this delay counts as a double tap (segment selection). */
export const DELAI_DOUBLE_TOUCHE_MS = 320;

export const MOIS_FR = [
  'Janvier',
  'Février',
  'Mars',
  'Avril',
  'Mai',
  'Juin',
  'Juillet',
  'Août',
  'Septembre',
  'Octobre',
  'Novembre',
  'Décembre',
] as const;

/** Weeks begin on Monday. */
export const JOURS_SEMAINE_FR = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'] as const;

export const MESSAGE_DATE_OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';
export const MESSAGE_JOUR = 'Le jour doit être compris entre 01 et 31.';
export const MESSAGE_MOIS = 'Le mois doit être compris entre 01 et 12.';
export const MESSAGE_FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
export const MESSAGE_ANNEE = "L'année doit être comprise entre 1900 et 2100.";

export function messageDateInexistante(texte: string): string {
  return `La date ${texte} n'existe pas dans le calendrier.`;
}

const DEBUT_ISO = /^(\d{4})-(\d{2})-(\d{2})/;
const DATE_FR = /^(\d{2})\/(\d{2})\/(\d{4})$/;

function deuxChiffres(n: number): string {
  return String(n).padStart(2, '0');
}

/** "JJ/MM/AAAA" from day, month (1–12) and year. */
export function composerDateFr(jour: number, mois: number, annee: number): string {
  return `${deuxChiffres(jour)}/${deuxChiffres(mois)}/${String(annee).padStart(4, '0')}`;
}

export function dateFrDuJour(maintenant: Date = new Date()): string {
  return aujourdhui(maintenant);
}

/**
 * Turns what is in the box into its masked form: a pasted ISO date becomes
 * "JJ/MM/AAAA"; otherwise only the first 8 digits count and the slashes are
 * put back where they belong, so typing never needs the slash key.
 */
export function masquerDate(texte: string): string {
  const brut = String(texte ?? '');
  const iso = DEBUT_ISO.exec(brut.trim());
  if (iso) return `${iso[3]}/${iso[2]}/${iso[1]}`;
  const chiffres = brut.replace(/\D/g, '').slice(0, 8);
  if (chiffres.length <= 2) return chiffres;
  if (chiffres.length <= 4) return `${chiffres.slice(0, 2)}/${chiffres.slice(2)}`;
  return `${chiffres.slice(0, 2)}/${chiffres.slice(2, 4)}/${chiffres.slice(4)}`;
}

export function estBissextile(annee: number): boolean {
  return (annee % 4 === 0 && annee % 100 !== 0) || annee % 400 === 0;
}

/** Number of days of a month (1–12) of a year. */
export function joursDansMois(annee: number, mois: number): number {
  if (mois === 2) return estBissextile(annee) ? 29 : 28;
  return [4, 6, 9, 11].includes(mois) ? 30 : 31;
}

export type ResultatDate =
  | { ok: true; iso: string; jour: number; mois: number; annee: number }
  | { ok: false; message: string };

/** The full check of a date text; a valid date also gives its ISO form. */
export function verifierDateComplete(texte: string): ResultatDate {
  const propre = String(texte ?? '').trim();
  const m = DATE_FR.exec(propre);
  if (!m) return { ok: false, message: MESSAGE_FORMAT };
  const jour = Number(m[1]);
  const mois = Number(m[2]);
  const annee = Number(m[3]);
  if (mois < 1 || mois > 12) return { ok: false, message: MESSAGE_MOIS };
  if (annee < ANNEE_MIN_VALIDE || annee > ANNEE_MAX_VALIDE) {
    return { ok: false, message: MESSAGE_ANNEE };
  }
  if (jour < 1 || jour > joursDansMois(annee, mois)) {
    return { ok: false, message: messageDateInexistante(propre) };
  }
  return { ok: true, iso: `${m[3]}-${m[2]}-${m[1]}`, jour, mois, annee };
}

/**
 * The check while typing, on the masked text: a partial date is accepted as long as
 * what is already there can still become a date. Returns the message, or null.
 */
export function verifierDateSaisie(texte: string, requis = false): string | null {
  const masque = String(texte ?? '');
  if (masque.trim() === '') return requis ? MESSAGE_DATE_OBLIGATOIRE : null;
  const chiffres = masque.replace(/\D/g, '');
  if (chiffres.length >= 2) {
    const jour = Number(chiffres.slice(0, 2));
    if (jour < 1 || jour > 31) return MESSAGE_JOUR;
  }
  if (chiffres.length >= 4) {
    const mois = Number(chiffres.slice(2, 4));
    if (mois < 1 || mois > 12) return MESSAGE_MOIS;
  }
  if (masque.length === LONGUEUR_DATE_FR) {
    const resultat = verifierDateComplete(masque);
    return resultat.ok ? null : resultat.message;
  }
  return null;
}

/** The check on leaving the box (and at save): empty is fine unless required. */
export function verifierDateSortie(texte: string, requis = false): string | null {
  if (String(texte ?? '').trim() === '') return requis ? MESSAGE_DATE_OBLIGATOIRE : null;
  const resultat = verifierDateComplete(texte);
  return resultat.ok ? null : resultat.message;
}

/** "2026-11-20" (or an ISO timestamp) to "20/11/2026"; null when it is not ISO. */
export function isoVersDateFr(iso: string): string | null {
  const m = DEBUT_ISO.exec(String(iso ?? '').trim());
  return m ? `${m[3]}/${m[2]}/${m[1]}` : null;
}

/** The [start, end) characters of the day, month or year under the caret. */
export function segmentSousCurseur(position: number): [number, number] {
  if (position <= 2) return [0, 2];
  if (position <= 5) return [3, 5];
  return [6, LONGUEUR_DATE_FR];
}

export function bornerAnneeCalendrier(annee: number): number {
  return Math.min(ANNEE_MAX_CALENDRIER, Math.max(ANNEE_MIN_CALENDRIER, annee));
}

/** Year shown after a "-10a" / "+10a" press, kept within the calendar's years. */
export function decalerAnnee(annee: number, decalage: number): number {
  return bornerAnneeCalendrier(annee + decalage);
}

/** Month (1–12) and year the popover opens on: the value's, else today's. */
export function moisAnneeInitiaux(
  valeur: string,
  maintenant: Date = new Date(),
): { mois: number; annee: number } {
  const resultat = verifierDateComplete(valeur);
  if (resultat.ok) return { mois: resultat.mois, annee: bornerAnneeCalendrier(resultat.annee) };
  return {
    mois: maintenant.getMonth() + 1,
    annee: bornerAnneeCalendrier(maintenant.getFullYear()),
  };
}

/**
 * Cells of a month (1–12) laid out in weeks from Monday: null for the empty cells
 * before the first day, then the day numbers.
 */
export function grilleMois(annee: number, mois: number): (number | null)[] {
  const premierJour = new Date(annee, mois - 1, 1);
  premierJour.setFullYear(annee);
  const decalageLundi = (premierJour.getDay() + 6) % 7;
  const cellules: (number | null)[] = Array.from({ length: decalageLundi }, () => null);
  for (let jour = 1; jour <= joursDansMois(annee, mois); jour += 1) cellules.push(jour);
  return cellules;
}
