// Full check of a "JJ/MM/AAAA" date, as applied at save time.
export type VerificationDate = { ok: true; iso: string } | { ok: false; message: string };

const ANNEE_MIN = 1900;
const ANNEE_MAX = 2100;

export function verifierDateComplete(texte: string): VerificationDate {
  const t = texte.trim();
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(t);
  if (!m) return { ok: false, message: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).' };
  const jour = Number(m[1]);
  const mois = Number(m[2]);
  const annee = Number(m[3]);
  if (mois < 1 || mois > 12) {
    return { ok: false, message: 'Le mois doit être compris entre 01 et 12.' };
  }
  if (annee < ANNEE_MIN || annee > ANNEE_MAX) {
    return { ok: false, message: "L'année doit être comprise entre 1900 et 2100." };
  }
  const joursDuMois = new Date(Date.UTC(annee, mois, 0)).getUTCDate();
  if (jour < 1 || jour > joursDuMois) {
    return { ok: false, message: `La date ${t} n'existe pas dans le calendrier.` };
  }
  return { ok: true, iso: `${m[3]}-${m[2]}-${m[1]}` };
}
