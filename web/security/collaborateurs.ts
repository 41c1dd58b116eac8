// The owner's team operations: creating a collaborator with an invitation,
// inviting again, revoking or reactivating, and checking an invitation code
// typed on the principal device. Every check runs before anything is
// written; each write lands with its journal entry in one transaction.
import {
  ecrireEquipe,
  lireCompte,
  lireComptes,
  type BaseKalvor,
  type Compte,
  type EntreeJournalDemandee,
} from '../core';
import { paysParCode } from '../format';
import { estPinValide, nettoyerPin, normaliserIdentifiant } from './compte';
import { deriverEmpreinte, genererSel, uuid } from './crypto';
import {
  ajouterInvitation,
  CLE_INVITATIONS,
  creerInvitation,
  normaliserInvitations,
  STATUT_INVITATION_CONSOMMEE,
  validerInvitation,
  type Invitation,
} from './invitations';
import { permissionsRole, type Role } from './permissions';

export const LONGUEUR_MIN_MOT_DE_PASSE = 6;
export const NOM_WIFI_DEFAUT = 'Wi-Fi Équipe';
export const ROLE_COLLABORATEUR_DEFAUT: Role = 'operateur';
/** The roles the creation form offers; the owner role is never given here. */
export const ROLES_COLLABORATEUR: readonly { valeur: Role; libelle: string }[] = [
  { valeur: 'gestionnaire', libelle: 'Gestionnaire (écriture + suppression + audit)' },
  { valeur: 'operateur', libelle: 'Opérateur (saisie, sans suppression)' },
  { valeur: 'lecteur', libelle: 'Lecteur (consultation seule)' },
];
/** What the acting user is called in the journal when no account is known. */
export const UTILISATEUR_PAR_DEFAUT = 'proprietaire';

export const MESSAGE_SAISIE_INCOMPLETE =
  "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.";
export const MESSAGE_IDENTIFIANT_EXISTANT = 'Cet identifiant existe déjà sur cet appareil.';
export const MESSAGE_CODE_SIX_CHIFFRES = "Saisissez le code d'invitation à 6 chiffres.";
export const MESSAGE_CODE_INTROUVABLE =
  "Aucun code d'invitation correspondant trouvé sur cet appareil maître.";
export const MESSAGE_GESTION_EQUIPE_REFUSEE = "Votre rôle ne permet pas de gérer l'équipe.";
export const MESSAGE_COMPTE_MAITRE = 'Le compte Maître ne peut pas être révoqué.';
export const MESSAGE_COMPTE_REVOQUE = 'Ce compte est révoqué : réactivez-le avant de l’inviter.';
export const MESSAGE_COMPTE_INTROUVABLE = 'Compte introuvable sur cet appareil.';

/** The code field keeps digits only, six at most, like a PIN field. */
export const nettoyerCodeInvitation = nettoyerPin;

/** Any value outside the three offered roles is created as a reader. */
export function roleCollaborateur(role: unknown): Role {
  return ROLES_COLLABORATEUR.find((r) => r.valeur === role)?.valeur ?? 'lecteur';
}

export interface SaisieCollaborateur {
  nomComplet: string;
  identifiant: string;
  pin: string;
  motDePasse: string;
  telephoneWhatsapp: string;
  role: string;
  /** Only written into the invitation message; never stored. */
  nomWifi: string;
}

/** A fresh form: WhatsApp number started with the organisation country's dialling code. */
export function saisieCollaborateurInitiale(paysCode: unknown): SaisieCollaborateur {
  return {
    nomComplet: '',
    identifiant: '',
    pin: '',
    motDePasse: '',
    telephoneWhatsapp: `${paysParCode(paysCode).indicatif} `,
    role: ROLE_COLLABORATEUR_DEFAUT,
    nomWifi: NOM_WIFI_DEFAUT,
  };
}

/**
 * After a creation everything about the person is emptied, their WhatsApp
 * number back to the country's prefix (the next invitation must never go to
 * the previous person's phone); the role and the Wi-Fi name stay.
 */
export function saisieApresCreation(
  saisie: SaisieCollaborateur,
  paysCode: unknown,
): SaisieCollaborateur {
  return {
    ...saisie,
    nomComplet: '',
    identifiant: '',
    pin: '',
    motDePasse: '',
    telephoneWhatsapp: saisieCollaborateurInitiale(paysCode).telephoneWhatsapp,
  };
}

export type VerificationSaisie =
  | { ok: true; identifiant: string; nomComplet: string; role: Role; telephoneWhatsapp: string }
  | { ok: false; message: string };

/** The form's checks in their order; the first failure is the message shown. */
export function verifierSaisieCollaborateur(
  saisie: SaisieCollaborateur,
  comptes: readonly { identifiant: unknown }[],
): VerificationSaisie {
  const nomComplet = saisie.nomComplet.trim();
  const identifiant = normaliserIdentifiant(saisie.identifiant);
  if (
    !nomComplet ||
    !identifiant ||
    saisie.motDePasse.length < LONGUEUR_MIN_MOT_DE_PASSE ||
    !estPinValide(saisie.pin)
  ) {
    return { ok: false, message: MESSAGE_SAISIE_INCOMPLETE };
  }
  if (comptes.some((c) => normaliserIdentifiant(c.identifiant) === identifiant)) {
    return { ok: false, message: MESSAGE_IDENTIFIANT_EXISTANT };
  }
  return {
    ok: true,
    identifiant,
    nomComplet,
    role: roleCollaborateur(saisie.role),
    telephoneWhatsapp: saisie.telephoneWhatsapp.trim(),
  };
}

/** Who acts: the signed-in account, or none on a device where nobody is signed in. */
export interface Acteur {
  identifiant?: string;
  role: unknown;
}

export interface ContexteEquipe {
  acteur: Acteur;
  /** LAN server's base address while sharing is on, else the page's own address. */
  adresseBase: string;
  base?: BaseKalvor;
  maintenantMs?: number;
  deriver?: (secret: string, sel: string) => Promise<string>;
}

export type ResultatEquipe =
  | {
      ok: true;
      message: string;
      compte?: Compte;
      invitation?: Invitation;
      invitations?: Invitation[];
    }
  | { ok: false; message: string };

const utilisateur = (acteur: Acteur): string =>
  normaliserIdentifiant(acteur.identifiant) || UTILISATEUR_PAR_DEFAUT;

function refusGestion(acteur: Acteur): ResultatEquipe | null {
  return permissionsRole(acteur.role).peutGererEquipe
    ? null
    : { ok: false, message: MESSAGE_GESTION_EQUIPE_REFUSEE };
}

function ajoutInvitation(invitation: Invitation) {
  return {
    cle: CLE_INVITATIONS,
    modifier: (liste: unknown) => ajouterInvitation(liste, invitation),
  };
}

export async function creerCollaborateur(
  saisie: SaisieCollaborateur,
  contexte: ContexteEquipe,
): Promise<ResultatEquipe> {
  const refus = refusGestion(contexte.acteur);
  if (refus) return refus;
  const base = contexte.base;
  const verification = verifierSaisieCollaborateur(saisie, await lireComptes(base));
  if (!verification.ok) return verification;
  const maintenantMs = contexte.maintenantMs ?? Date.now();
  const deriver = contexte.deriver ?? deriverEmpreinte;
  // Derived before the transaction: IndexedDB would commit one left waiting on PBKDF2.
  const sel_hex = genererSel();
  const pin_hash_hex = await deriver(saisie.pin, sel_hex);
  const mot_de_passe_hash_hex = await deriver(saisie.motDePasse, sel_hex);
  const compte: Compte = {
    id: uuid(),
    identifiant: verification.identifiant,
    nom_affiche: verification.identifiant,
    nom_complet: verification.nomComplet,
    role: verification.role,
    sel_hex,
    pin_hash_hex,
    mot_de_passe_hash_hex,
    actif: true,
    premier_acces: true,
    telephone_whatsapp: verification.telephoneWhatsapp,
    cree_le: new Date(maintenantMs).toISOString(),
  };
  const invitation = creerInvitation(
    compte.id,
    compte.identifiant,
    compte.nom_complet,
    verification.telephoneWhatsapp,
    contexte.adresseBase,
    maintenantMs,
  );
  const journal: EntreeJournalDemandee = {
    utilisateur: utilisateur(contexte.acteur),
    action: 'AJOUT_COLLABORATEUR',
    cible: compte.identifiant,
    details: compte.role,
  };
  const ecrit = await ecrireEquipe({ compte, meta: ajoutInvitation(invitation), journal }, base);
  return {
    ok: true,
    message: `Collaborateur créé (premier accès protégé). Invitation ${invitation.code} valable 15 minutes prête.`,
    compte,
    invitation,
    invitations: normaliserInvitations(ecrit.meta),
  };
}

/** A fresh 15-minute invitation for an active collaborator; earlier ones are left as they are. */
export async function inviterCollaborateur(
  compteAffiche: Compte,
  contexte: ContexteEquipe,
): Promise<ResultatEquipe> {
  const refus = refusGestion(contexte.acteur);
  if (refus) return refus;
  // The stored account decides: the shown row may predate a synchronisation.
  const compte = await lireCompte(compteAffiche.id, contexte.base);
  if (!compte) return { ok: false, message: MESSAGE_COMPTE_INTROUVABLE };
  if (compte.actif !== true) return { ok: false, message: MESSAGE_COMPTE_REVOQUE };
  const invitation = creerInvitation(
    compte.id,
    compte.identifiant,
    compte.nom_complet,
    typeof compte.telephone_whatsapp === 'string' ? compte.telephone_whatsapp : '',
    contexte.adresseBase,
    contexte.maintenantMs ?? Date.now(),
  );
  const ecrit = await ecrireEquipe({ meta: ajoutInvitation(invitation) }, contexte.base);
  return {
    ok: true,
    message: `Nouvelle invitation 15 minutes générée pour ${compte.nom_complet} : code ${invitation.code}.`,
    invitation,
    invitations: normaliserInvitations(ecrit.meta),
  };
}

/** Flips an account between active and revoked; the owner's account is never revoked. */
export async function basculerAccesCollaborateur(
  compteAffiche: Compte,
  contexte: ContexteEquipe,
): Promise<ResultatEquipe> {
  const refus = refusGestion(contexte.acteur);
  if (refus) return refus;
  const compte = await lireCompte(compteAffiche.id, contexte.base);
  if (!compte) return { ok: false, message: MESSAGE_COMPTE_INTROUVABLE };
  if (compte.role === 'proprietaire') return { ok: false, message: MESSAGE_COMPTE_MAITRE };
  const revoquer = compte.actif === true;
  const modifie: Compte = { ...compte, actif: !revoquer };
  await ecrireEquipe(
    {
      compte: modifie,
      journal: {
        utilisateur: utilisateur(contexte.acteur),
        action: revoquer ? 'REVOCATION_COLLAB' : 'REACTIVATION_COLLAB',
        cible: compte.identifiant,
        details: String(compte.role),
      },
    },
    contexte.base,
  );
  return {
    ok: true,
    message: revoquer
      ? `Accès de ${compte.identifiant} révoqué immédiatement.`
      : `Compte ${compte.identifiant} réactivé.`,
    compte: modifie,
  };
}

/** The code check form of the principal device: marks a valid invitation as used. */
export async function verifierCodeInvitation(
  codeSaisi: string,
  contexte: Pick<ContexteEquipe, 'acteur' | 'base' | 'maintenantMs'>,
): Promise<ResultatEquipe> {
  const refus = refusGestion(contexte.acteur);
  if (refus) return refus;
  const code = codeSaisi.trim();
  if (!/^\d{6}$/.test(code)) return { ok: false, message: MESSAGE_CODE_SIX_CHIFFRES };
  const base = contexte.base;
  const maintenantMs = contexte.maintenantMs ?? Date.now();
  let refusEnTransaction = MESSAGE_CODE_INTROUVABLE;
  let trouvee: Invitation | undefined;
  // Found, checked and marked on the list as stored inside the transaction,
  // with its journal entry, so a code checked twice at once passes only once.
  const ecrit = await ecrireEquipe(
    {
      meta: {
        cle: CLE_INVITATIONS,
        modifier: (brute) => {
          const liste = normaliserInvitations(brute);
          const index = liste.findIndex((i) => String(i.code) === code);
          if (index < 0) return undefined;
          const validation = validerInvitation(liste[index], code, maintenantMs);
          if (!validation.valide) {
            refusEnTransaction = validation.raison;
            return undefined;
          }
          const marquee: Invitation = { ...liste[index], statut: STATUT_INVITATION_CONSOMMEE };
          trouvee = marquee;
          return liste.map((inv, i) => (i === index ? marquee : inv));
        },
      },
      journal: () => ({
        utilisateur: String(trouvee?.identifiant ?? ''),
        action: 'INVITATION_VALIDEE',
        cible: code,
        details: '15min_ok',
      }),
    },
    base,
  );
  if (ecrit.annule || !trouvee) return { ok: false, message: refusEnTransaction };
  const invitation: Invitation = trouvee;
  return {
    ok: true,
    message: `Invitation ${code} vérifiée et validée pour ${invitation.nom_complet} (${invitation.identifiant}). Ce collaborateur peut se connecter.`,
    invitation,
    invitations: normaliserInvitations(ecrit.meta),
  };
}
