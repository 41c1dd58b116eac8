// Invitations handed to a collaborator: a six-digit code valid 15 minutes,
// the join link built on it, the message sent over WhatsApp, and the list
// of the newest invitations kept in the store's meta table.
import { lireMeta, type BaseKalvor } from '../core';
import { octetsAleatoires } from './crypto';

export const CLE_INVITATIONS = 'invitations_equipe';
export const MAX_INVITATIONS = 30;
export const DUREE_INVITATION_MS = 15 * 60 * 1000;
export const LONGUEUR_CODE_INVITATION = 6;
export const CHEMIN_REJOINDRE = '/rejoindre-equipe?invite=';
const MODULO_CODE = 1_000_000;

export const STATUT_INVITATION_ACTIVE = 'active';
export const STATUT_INVITATION_CONSOMMEE = 'consommee';
export const STATUT_INVITATION_ANNULEE = 'annulee';
/** Written by the LAN server once too many wrong codes were tried while it was open. */
export const STATUT_INVITATION_BLOQUEE = 'bloquee';

export const MESSAGE_INVITATION_ANNULEE = 'Cette invitation a été annulée.';
export const MESSAGE_INVITATION_UTILISEE = 'Cette invitation a déjà été utilisée.';
export const MESSAGE_INVITATION_BLOQUEE =
  'Cette invitation a été bloquée après trop de codes erronés. Demandez-en une nouvelle au propriétaire.';
export const MESSAGE_INVITATION_EXPIREE =
  'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.';
export const MESSAGE_CODE_INCORRECT = "Code d'invitation incorrect.";

export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  /** "active", "consommee", "annulee", or the LAN server's own values. */
  statut: string;
  [membre: string]: unknown;
}

export type ResultatValidationInvitation = { valide: true } | { valide: false; raison: string };

/** One 32-bit value from the cryptographic source, modulo 1,000,000, on six digits. */
export function genererCodeInvitation(
  aleatoire: (n: number) => Uint8Array = octetsAleatoires,
): string {
  const o = aleatoire(4);
  const valeur = ((o[0] << 24) | (o[1] << 16) | (o[2] << 8) | o[3]) >>> 0;
  return String(valeur % MODULO_CODE).padStart(LONGUEUR_CODE_INVITATION, '0');
}

/** The join link: the base address without its trailing "/" and the code. */
export function lienInvitation(adresseBase: string, code: string): string {
  return `${adresseBase.replace(/\/+$/, '')}${CHEMIN_REJOINDRE}${code}`;
}

/**
 * The base of invitation links: the LAN server's address while sharing is
 * on, else the address this page was loaded from.
 */
export function adresseBaseInvitation(
  urlBasePartage: string | null | undefined,
  originePage: string = globalThis.location?.origin ?? '',
): string {
  if (urlBasePartage) return urlBasePartage;
  return originePage === 'null' ? '' : originePage;
}

/** The same invitation with its link rebuilt on another base (sharing just started). */
export function invitationSurAdresse(invitation: Invitation, adresseBase: string): Invitation {
  return { ...invitation, lien_local: lienInvitation(adresseBase, String(invitation.code)) };
}

export function creerInvitation(
  collaborateurId: string,
  identifiant: string,
  nomComplet: string,
  telephoneWhatsapp: string,
  adresseBase: string,
  maintenantMs: number = Date.now(),
  code: string = genererCodeInvitation(),
): Invitation {
  const expireMs = maintenantMs + DUREE_INVITATION_MS;
  return {
    code,
    collaborateur_id: collaborateurId,
    identifiant,
    nom_complet: nomComplet,
    telephone_whatsapp: telephoneWhatsapp,
    lien_local: lienInvitation(adresseBase, code),
    cree_le: new Date(maintenantMs).toISOString(),
    expire_le: new Date(expireMs).toISOString(),
    expire_le_ms: expireMs,
    statut: STATUT_INVITATION_ACTIVE,
  };
}

/**
 * The expiry instant in ms: `expire_le_ms`, else `expire_le` read as a date.
 * An invitation with neither readable has no known end and counts as expired.
 */
export function expirationInvitationMs(invitation: Partial<Invitation>): number {
  const ms = invitation.expire_le_ms;
  if (typeof ms === 'number' && Number.isFinite(ms)) return ms;
  const texte = typeof invitation.expire_le === 'string' ? Date.parse(invitation.expire_le) : NaN;
  return Number.isFinite(texte) ? texte : -Infinity;
}

/** Checks in a fixed order: cancelled, used, expired (strictly after), then the code. */
export function validerInvitation(
  invitation: Partial<Invitation>,
  codeSaisi: string,
  maintenantMs: number = Date.now(),
): ResultatValidationInvitation {
  if (invitation.statut === STATUT_INVITATION_ANNULEE)
    return { valide: false, raison: MESSAGE_INVITATION_ANNULEE };
  if (invitation.statut === STATUT_INVITATION_CONSOMMEE)
    return { valide: false, raison: MESSAGE_INVITATION_UTILISEE };
  // A code guessed at on the Wi-Fi may have been learnt: it opens nothing.
  if (invitation.statut === STATUT_INVITATION_BLOQUEE)
    return { valide: false, raison: MESSAGE_INVITATION_BLOQUEE };
  if (maintenantMs > expirationInvitationMs(invitation))
    return { valide: false, raison: MESSAGE_INVITATION_EXPIREE };
  if (String(invitation.code ?? '') !== String(codeSaisi).trim())
    return { valide: false, raison: MESSAGE_CODE_INCORRECT };
  return { valide: true };
}

/** "HH:MM" in the device's local time. */
function heureMinutes(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/** The invitation message, asterisks being WhatsApp's bold marks. */
export function messageInvitation(
  nomApplication: string,
  invitation: Invitation,
  nomWifi: string,
  nomProprietaire: string,
): string {
  const wifi = nomWifi.trim() || "le réseau Wi-Fi de l'équipe";
  return [
    "*KALVOR | Invitation à rejoindre l'équipe*",
    '',
    `Bonjour *${invitation.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${nomApplication}* est prêt.`,
    '',
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    `Connectez votre appareil à ${wifi}. L'appareil maître doit être allumé et le partage local actif.`,
    '',
    '*2. Ouvrez votre invitation*',
    invitation.lien_local,
    `Code d'invitation : *${invitation.code}*`,
    `Valable jusqu'à *${heureMinutes(expirationInvitationMs(invitation))}*, soit 15 minutes après sa génération.`,
    '',
    '*3. Connectez-vous à votre compte*',
    `Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *${invitation.identifiant}*, votre mot de passe et votre PIN personnel à six chiffres.`,
    '',
    `Si votre invitation a expiré, demandez-en une nouvelle à ${nomProprietaire}.`,
  ].join('\n');
}

/**
 * The stored list as the interface uses it: anything but an array reads as
 * empty, entries that are not objects are dropped, unknown members are kept.
 */
export function normaliserInvitations(valeur: unknown): Invitation[] {
  if (!Array.isArray(valeur)) return [];
  return valeur.filter((v): v is Invitation => !!v && typeof v === 'object' && !Array.isArray(v));
}

/** A new invitation at the head of the list; the oldest beyond 30 are dropped. */
export function ajouterInvitation(liste: unknown, invitation: Invitation): Invitation[] {
  return [invitation, ...normaliserInvitations(liste)].slice(0, MAX_INVITATIONS);
}

/** The stored list, newest first; read at boot and after each change. */
export async function lireInvitations(base?: BaseKalvor): Promise<Invitation[]> {
  return normaliserInvitations(await lireMeta<unknown>(CLE_INVITATIONS, [], base));
}
