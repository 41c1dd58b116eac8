// Account rules shared by the owner-creation screen and the PIN screen:
// PIN shape, who may be chosen, the boot decision and the PIN check order.
import { deriverEmpreinte } from './crypto';

export const LONGUEUR_PIN = 6;
export const MOTIF_PIN_DEMARRAGE =
  'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';

/** The members of an account these rules read; stored rows carry more. */
export interface CompteSession {
  id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  sel_hex: string;
  pin_hash_hex: string;
  actif: boolean;
  [membre: string]: unknown;
}

export function estPinValide(pin: string): boolean {
  return /^\d{6}$/.test(pin);
}

/** What a PIN field may hold: digits only, six at most. */
export function nettoyerPin(saisie: string): string {
  return saisie.replace(/\D+/g, '').slice(0, LONGUEUR_PIN);
}

export const normaliserIdentifiant = (texte: unknown): string =>
  typeof texte === 'string' ? texte.trim().toLowerCase() : '';

/** Active accounts, the owner first, the others in the locale order of their identifier. */
export function comptesSelectionnables<T extends CompteSession>(comptes: readonly T[]): T[] {
  const actifs = comptes.filter((c) => c.actif === true);
  const proprietaires = actifs.filter((c) => c.role === 'proprietaire');
  const autres = actifs
    .filter((c) => c.role !== 'proprietaire')
    .sort((a, b) => String(a.identifiant).localeCompare(String(b.identifiant), 'fr'));
  return [...proprietaires, ...autres];
}

export type DecisionDemarrage<T> =
  | { etat: 'creation' }
  | { etat: 'ouvert'; compte: T }
  | { etat: 'verrouille'; compte: T; motif: string };

export function decisionDemarrage<T extends CompteSession>(
  comptes: readonly T[],
  sessionUid: string | null,
): DecisionDemarrage<T> {
  if (comptes.length === 0) return { etat: 'creation' };
  const ouvert = sessionUid
    ? comptes.find((c) => c.id === sessionUid && c.actif === true)
    : undefined;
  if (ouvert) return { etat: 'ouvert', compte: ouvert };
  return { etat: 'verrouille', compte: comptes[0], motif: MOTIF_PIN_DEMARRAGE };
}

export type ResultatVerificationPin<T> =
  { ok: true; compte: T } | { ok: false; message: string; pinErrone: boolean };

/**
 * Checks in a fixed order and stops at the first failure; only a wrong PIN
 * marks the field as erroneous. There is deliberately no attempt counter.
 */
export async function verifierPin<T extends CompteSession>(
  comptes: readonly T[],
  identifiantSaisi: string,
  pin: string,
  deriver: (secret: string, sel: string) => Promise<string> = deriverEmpreinte,
): Promise<ResultatVerificationPin<T>> {
  const identifiant = normaliserIdentifiant(identifiantSaisi);
  if (!identifiant)
    return { ok: false, message: 'Sélectionnez ou saisissez votre identifiant.', pinErrone: false };
  if (!estPinValide(pin)) {
    return {
      ok: false,
      message: 'Saisissez votre code PIN personnel à 6 chiffres.',
      pinErrone: false,
    };
  }
  const compte = comptes.find((c) => normaliserIdentifiant(c.identifiant) === identifiant);
  if (!compte)
    return { ok: false, message: 'Identifiant introuvable sur cet appareil.', pinErrone: false };
  if (compte.actif !== true) {
    return { ok: false, message: 'Ce compte a été révoqué par le Propriétaire.', pinErrone: false };
  }
  const empreinte = await deriver(pin, compte.sel_hex);
  if (empreinte !== compte.pin_hash_hex) {
    return { ok: false, message: 'Code PIN incorrect. Veuillez réessayer.', pinErrone: true };
  }
  return { ok: true, compte };
}
