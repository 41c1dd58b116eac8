// How dates and instants are written for the user: "JJ/MM/AAAA" for dates,
// "AAAA-MM-JJ HH:MM:SS" for journal-style timestamps.

const DEBUT_DATE_ISO = /^(\d{4})-(\d{2})-(\d{2})/;

function deuxChiffres(n: number): string {
  return String(n).padStart(2, '0');
}

/** A local calendar date as "JJ/MM/AAAA". */
export function formaterDateFr(date: Date): string {
  return `${deuxChiffres(date.getDate())}/${deuxChiffres(date.getMonth() + 1)}/${String(
    date.getFullYear(),
  ).padStart(4, '0')}`;
}

/** Today's local date as "JJ/MM/AAAA" ("05/03/2026"). */
export function aujourdhui(maintenant: Date = new Date()): string {
  return formaterDateFr(maintenant);
}

/** "2026-12-01…" becomes "01/12/2026"; any other text comes back unchanged. */
export function dateIsoVersAffichage(texte: unknown): string {
  if (typeof texte !== 'string') return texte === null || texte === undefined ? '' : String(texte);
  const m = DEBUT_DATE_ISO.exec(texte);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : texte;
}

/** "2026-12-01T10:00:00.000Z" becomes "2026-12-01 10:00:00". */
export function horodatageVersAffichage(iso: unknown): string {
  if (iso === null || iso === undefined) return '';
  return String(iso).replace('T', ' ').slice(0, 19);
}
