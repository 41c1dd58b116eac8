// The upcoming fixtures and sessions as an iCalendar file (RFC 5545) that a
// phone's or a desktop's calendar imports. What a calendar relies on:
// - one UID per record, made from its id, so a second import of a newer
//   file updates the events instead of adding them again; SEQUENCE is the
//   record's version, so the newer copy wins;
// - times are the club's wall-clock times, written with a TZID whose
//   VTIMEZONE is in the file. Every country the club can be set in keeps one
//   offset all year (no daylight saving), so one STANDARD rule is exact;
// - a match has no kick-off time field and a session's time is free text
//   ("16h30 · Terrain École A"): with no readable time the event is an
//   all-day event on its date rather than a guessed hour;
// - lines end with CRLF and are folded at 75 octets without cutting a UTF-8
//   character; TEXT values escape backslash, semicolon, comma and newlines.
import { STATUT_A_DISPUTER, lireNombre, type ValeursFiche } from '../../core';
import {
  STATUTS_SEANCE_A_VENIR,
  TABLE_MATCHS,
  TABLE_SEANCES,
  estFicheReelle,
  joursEntre,
  lireDateFr,
} from './chiffres-saison';

export const LONGUEUR_LIGNE_MAX_OCTETS = 75;
/** A session with a readable start but no duration lasts this long. */
export const DUREE_SEANCE_DEFAUT_MIN = 90;
export const PRODID_ICS = '-//KALVOR//Quorvane calendrier//FR';
export const DOMAINE_UID = 'quorvane.kalvor';
export const TYPE_ICS = 'text/calendar;charset=utf-8';

/** The zone of each country the club may be set in (its capital's), with its fixed offset. */
const FUSEAUX: Readonly<Record<string, { tzid: string; decalageMin: number; nom: string }>> = {
  CM: { tzid: 'Africa/Douala', decalageMin: 60, nom: 'WAT' },
  CF: { tzid: 'Africa/Bangui', decalageMin: 60, nom: 'WAT' },
  CG: { tzid: 'Africa/Brazzaville', decalageMin: 60, nom: 'WAT' },
  GA: { tzid: 'Africa/Libreville', decalageMin: 60, nom: 'WAT' },
  TD: { tzid: 'Africa/Ndjamena', decalageMin: 60, nom: 'WAT' },
  BJ: { tzid: 'Africa/Porto-Novo', decalageMin: 60, nom: 'WAT' },
  NE: { tzid: 'Africa/Niamey', decalageMin: 60, nom: 'WAT' },
  CD: { tzid: 'Africa/Kinshasa', decalageMin: 60, nom: 'WAT' },
  BF: { tzid: 'Africa/Ouagadougou', decalageMin: 0, nom: 'GMT' },
  CI: { tzid: 'Africa/Abidjan', decalageMin: 0, nom: 'GMT' },
  ML: { tzid: 'Africa/Bamako', decalageMin: 0, nom: 'GMT' },
  SN: { tzid: 'Africa/Dakar', decalageMin: 0, nom: 'GMT' },
  TG: { tzid: 'Africa/Lome', decalageMin: 0, nom: 'GMT' },
};
const FUSEAU_DEFAUT = 'CG';

export function fuseauPays(paysCode: unknown): { tzid: string; decalageMin: number; nom: string } {
  const code = typeof paysCode === 'string' ? paysCode.trim().toUpperCase() : '';
  return FUSEAUX[code] ?? (FUSEAUX[FUSEAU_DEFAUT] as (typeof FUSEAUX)[string]);
}

/** TEXT value escaping: backslash first, then ; , and line breaks as \n. */
export function echapperTexteIcs(texte: string): string {
  return texte
    .replace(/\\/g, '\\\\')
    .replace(/;/g, '\\;')
    .replace(/,/g, '\\,')
    .replace(/\r\n|\r|\n/g, '\\n');
}

function octetsUtf8(pointDeCode: number): number {
  if (pointDeCode < 0x80) return 1;
  if (pointDeCode < 0x800) return 2;
  return pointDeCode < 0x10000 ? 3 : 4;
}

/**
 * Folds one content line: at most 75 octets per physical line, the
 * continuation lines starting with a space (which counts in their 75).
 */
export function plierLigneIcs(ligne: string): string {
  // Most lines are short ASCII: nothing to fold.
  if (ligne.length <= LONGUEUR_LIGNE_MAX_OCTETS && !/[^ -~]/.test(ligne)) return ligne;
  const morceaux: string[] = [];
  let courant = '';
  let octets = 0;
  for (const caractere of ligne) {
    const taille = octetsUtf8(caractere.codePointAt(0) ?? 0);
    if (octets + taille > LONGUEUR_LIGNE_MAX_OCTETS) {
      morceaux.push(courant);
      courant = ' ';
      octets = 1;
    }
    courant += caractere;
    octets += taille;
  }
  morceaux.push(courant);
  return morceaux.join('\r\n');
}

const deux = (n: number): string => String(n).padStart(2, '0');

function dateIcs(d: Date): string {
  return `${d.getFullYear()}${deux(d.getMonth() + 1)}${deux(d.getDate())}`;
}

/** Wall-clock date and time on the club's clock, minutes added across midnight. */
function dateHeureIcs(jour: Date, minutes: number): string {
  const d = new Date(jour.getFullYear(), jour.getMonth(), jour.getDate());
  const total = Math.max(0, minutes);
  d.setDate(d.getDate() + Math.floor(total / 1440));
  const reste = total % 1440;
  return `${dateIcs(d)}T${deux(Math.floor(reste / 60))}${deux(reste % 60)}00`;
}

function horodatageUtc(d: Date): string {
  return (
    `${d.getUTCFullYear()}${deux(d.getUTCMonth() + 1)}${deux(d.getUTCDate())}` +
    `T${deux(d.getUTCHours())}${deux(d.getUTCMinutes())}${deux(d.getUTCSeconds())}Z`
  );
}

function decalageIcs(minutes: number): string {
  const signe = minutes < 0 ? '-' : '+';
  const a = Math.abs(minutes);
  return `${signe}${deux(Math.floor(a / 60))}${deux(a % 60)}`;
}

// "16h30", "16 h", "9h", "18:45"; the first one found is the start.
const HEURE = /(?:^|[^\d])([01]?\d|2[0-3])\s*(?:h|H|:)\s*([0-5]\d)?(?![\dA-Za-zÀ-ÿ])/;

/** Minutes after midnight of the first time written in a text; null when none is. */
export function lireHeure(texte: unknown): number | null {
  if (typeof texte !== 'string') return null;
  const m = HEURE.exec(texte);
  if (!m) return null;
  return Number(m[1]) * 60 + (m[2] ? Number(m[2]) : 0);
}

export interface EvenementCalendrier {
  uid: string;
  sequence: number;
  jour: Date;
  /** Minutes after midnight; null for an all-day event. */
  debutMin: number | null;
  dureeMin: number;
  resume: string;
  lieu: string;
  description: string;
  modifieLe: Date | null;
}

const texte = (v: unknown): string =>
  typeof v === 'string' ? v.trim() : v == null ? '' : String(v);

function uid(f: ValeursFiche): string {
  return `${texte(f.id)}@${DOMAINE_UID}`;
}

function version(f: ValeursFiche): number {
  const n = Math.floor(lireNombre(f.version_enregistrement));
  return n > 0 ? n : 0;
}

function modifieLe(f: ValeursFiche): Date | null {
  const d = new Date(texte(f.modifie_le));
  return Number.isNaN(d.getTime()) ? null : d;
}

/** The events of the upcoming real fixtures and sessions, soonest first. */
export function evenementsAVenir(
  parTable: Readonly<Record<string, readonly ValeursFiche[] | undefined>>,
  maintenant: Date = new Date(),
): EvenementCalendrier[] {
  const evenements: EvenementCalendrier[] = [];
  for (const f of (parTable[TABLE_MATCHS] ?? []).filter(estFicheReelle)) {
    const jour = lireDateFr(f.date_match);
    if (f.statut !== STATUT_A_DISPUTER || !jour || joursEntre(maintenant, jour) < 0 || !f.id)
      continue;
    const adversaire = texte(f.adversaire_nom) || 'adversaire à confirmer';
    evenements.push({
      uid: uid(f),
      sequence: version(f),
      jour,
      debutMin: null,
      dureeMin: 0,
      resume: `Match contre ${adversaire}`,
      lieu: texte(f.terrain_lieu),
      description: [
        texte(f.nom_tournoi) && `Compétition : ${texte(f.nom_tournoi)}`,
        texte(f.schema_tactique) && `Schéma tactique : ${texte(f.schema_tactique)}`,
        texte(f.code_match) && `Réf. rencontre : ${texte(f.code_match)}`,
        texte(f.observations),
      ]
        .filter(Boolean)
        .join('\n'),
      modifieLe: modifieLe(f),
    });
  }
  for (const f of (parTable[TABLE_SEANCES] ?? []).filter(estFicheReelle)) {
    const jour = lireDateFr(f.date_seance);
    if (
      !(STATUTS_SEANCE_A_VENIR as readonly unknown[]).includes(f.statut) ||
      !jour ||
      joursEntre(maintenant, jour) < 0 ||
      !f.id
    )
      continue;
    const duree = Math.floor(lireNombre(f.duree_minutes));
    evenements.push({
      uid: uid(f),
      sequence: version(f),
      jour,
      debutMin: lireHeure(f.horaire_terrain),
      dureeMin: duree > 0 ? duree : DUREE_SEANCE_DEFAUT_MIN,
      resume: `Entraînement : ${texte(f.theme_travail) || 'séance'}`,
      lieu: texte(f.horaire_terrain),
      description: [
        texte(f.coach_responsable) && `Coach / Capitaine : ${texte(f.coach_responsable)}`,
        texte(f.code_seance) && `N° séance : ${texte(f.code_seance)}`,
        texte(f.observations),
      ]
        .filter(Boolean)
        .join('\n'),
      modifieLe: modifieLe(f),
    });
  }
  return evenements.sort(
    (a, b) =>
      a.jour.getTime() - b.jour.getTime() ||
      (a.debutMin ?? -1) - (b.debutMin ?? -1) ||
      a.uid.localeCompare(b.uid),
  );
}

export interface OptionsCalendrier {
  nomCalendrier: string;
  paysCode: unknown;
  maintenant?: Date;
}

/** The whole .ics text, CRLF line ends, folded. */
export function ecrireCalendrierIcs(
  evenements: readonly EvenementCalendrier[],
  options: OptionsCalendrier,
): string {
  const fuseau = fuseauPays(options.paysCode);
  const tampon = horodatageUtc(options.maintenant ?? new Date());
  const lignes: string[] = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    `PRODID:${PRODID_ICS}`,
    'CALSCALE:GREGORIAN',
    'METHOD:PUBLISH',
    `X-WR-CALNAME:${echapperTexteIcs(options.nomCalendrier)}`,
    `X-WR-TIMEZONE:${fuseau.tzid}`,
    'BEGIN:VTIMEZONE',
    `TZID:${fuseau.tzid}`,
    'BEGIN:STANDARD',
    'DTSTART:19700101T000000',
    `TZOFFSETFROM:${decalageIcs(fuseau.decalageMin)}`,
    `TZOFFSETTO:${decalageIcs(fuseau.decalageMin)}`,
    `TZNAME:${fuseau.nom}`,
    'END:STANDARD',
    'END:VTIMEZONE',
  ];
  for (const e of evenements) {
    lignes.push('BEGIN:VEVENT', `UID:${e.uid}`, `DTSTAMP:${tampon}`, `SEQUENCE:${e.sequence}`);
    if (e.modifieLe) lignes.push(`LAST-MODIFIED:${horodatageUtc(e.modifieLe)}`);
    if (e.debutMin === null) {
      const lendemain = new Date(e.jour.getFullYear(), e.jour.getMonth(), e.jour.getDate() + 1);
      lignes.push(
        `DTSTART;VALUE=DATE:${dateIcs(e.jour)}`,
        `DTEND;VALUE=DATE:${dateIcs(lendemain)}`,
      );
      // An all-day fixture must not block the whole day in busy/free views.
      lignes.push('TRANSP:TRANSPARENT');
    } else {
      lignes.push(
        `DTSTART;TZID=${fuseau.tzid}:${dateHeureIcs(e.jour, e.debutMin)}`,
        `DTEND;TZID=${fuseau.tzid}:${dateHeureIcs(e.jour, e.debutMin + e.dureeMin)}`,
      );
    }
    lignes.push(`SUMMARY:${echapperTexteIcs(e.resume)}`);
    if (e.lieu) lignes.push(`LOCATION:${echapperTexteIcs(e.lieu)}`);
    if (e.description) lignes.push(`DESCRIPTION:${echapperTexteIcs(e.description)}`);
    lignes.push('END:VEVENT');
  }
  lignes.push('END:VCALENDAR');
  return lignes.map(plierLigneIcs).join('\r\n') + '\r\n';
}

/** A name that stays the same from one export to the next, so the file is replaced. */
export function nomFichierCalendrier(prefixe: string): string {
  return `Calendrier-${prefixe.toLowerCase()}.ics`;
}
