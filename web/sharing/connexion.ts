// The join screen's rules, without the screen: the invitation code check
// and the sign-in with its checks in order (the first failure is shown and
// nothing is sent). PINs and passwords never leave the device, nor do their
// PBKDF2 hashes: the server hands out a one-time challenge and the device
// answers it with an HMAC of the challenge keyed by each hash, so a sign-in
// overheard on the Wi-Fi cannot be played again. A first access sends its
// new hashes masked under the old ones, for the same reason.
import {
  depuisHex,
  deriverEmpreinte,
  estPinValide,
  genererSel,
  hmacSha256Hex,
  normaliserIdentifiant,
  versHex,
} from '../security';
import { requeteLan, texteMembre, type FetchLan } from './http-lan';

export const LONGUEUR_MIN_MOT_DE_PASSE = 6;

export const MESSAGES_CONNEXION = Object.freeze({
  codeInvalide: "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.",
  codeRefuse: "Code d'invitation refusé par l'appareil maître.",
  injoignable: "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.",
  identifiantVide: 'Saisissez votre identifiant collaborateur.',
  pinInvalide: 'Saisissez votre code PIN à 6 chiffres.',
  compteIntrouvable: "Compte collaborateur introuvable sur l'appareil maître.",
  premierAccesDetecte:
    'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
  motDePasseVide: 'Saisissez votre mot de passe.',
  nouveauMdpCourt: 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.',
  confirmationMdp: 'La confirmation du nouveau mot de passe ne correspond pas.',
  mdpIdentique: 'Choisissez un mot de passe différent du mot de passe initial.',
  nouveauPinInvalide: 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.',
  confirmationPin: 'La confirmation du nouveau PIN ne correspond pas.',
  pinIdentique: 'Choisissez un PIN personnel différent du PIN initial.',
  connexionRefusee: "Connexion refusée par l'appareil maître.",
  erreurCommunication: "Erreur de communication avec l'appareil maître sur le Wi-Fi local.",
});

/** What the join screen knows about the account between presses. */
export interface EtatRejoindre {
  identifiant: string;
  nomComplet: string;
  sel: string;
  aMotDePasse: boolean;
  premierAcces: boolean;
  codeInvite: string;
}

export const ETAT_REJOINDRE_INITIAL: Readonly<EtatRejoindre> = Object.freeze({
  identifiant: '',
  nomComplet: '',
  sel: '',
  // Assumed until the server says otherwise.
  aMotDePasse: true,
  premierAcces: false,
  codeInvite: '',
});

export type ResultatInvitation =
  { ok: false; message: string } | { ok: true; etat: EtatRejoindre; information: string };

export async function verifierInvitation(
  code: string,
  libelleAppareil: string,
  fetchLan?: FetchLan,
): Promise<ResultatInvitation> {
  if (!/^\d{6}$/.test(code)) return { ok: false, message: MESSAGES_CONNEXION.codeInvalide };
  const r = await requeteLan(
    '/api/wifi/rejoindre',
    { methode: 'POST', corps: { code, device_label: libelleAppareil } },
    fetchLan,
  );
  if (r.reseau || !r.json) return { ok: false, message: MESSAGES_CONNEXION.injoignable };
  const j = r.json;
  const identifiant = texteMembre(j, 'identifiant');
  const sel = texteMembre(j, 'sel_hex');
  if (j.ok !== true || !identifiant || !sel) {
    return { ok: false, message: texteMembre(j, 'erreur') || MESSAGES_CONNEXION.codeRefuse };
  }
  const nomComplet = texteMembre(j, 'nom_complet') || identifiant;
  const premierAcces = j.premier_acces === true;
  return {
    ok: true,
    etat: {
      identifiant,
      nomComplet,
      sel,
      aMotDePasse: j.a_mot_de_passe !== false,
      premierAcces,
      codeInvite: code,
    },
    information: premierAcces
      ? `Invitation validée pour ${nomComplet}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
      : `Invitation validée pour ${nomComplet}. Saisissez vos identifiants.`,
  };
}

export interface SaisieConnexion {
  identifiant: string;
  motDePasse: string;
  pin: string;
  nouveauMotDePasse: string;
  confirmationMotDePasse: string;
  nouveauPin: string;
  confirmationPin: string;
}

export type ResultatConnexion =
  | { ok: false; message: string; etat: EtatRejoindre }
  | {
      ok: true;
      etat: EtatRejoindre;
      token: string;
      compte: Record<string, unknown>;
      structure: unknown;
    };

export interface OutilsConnexion {
  fetchLan?: FetchLan;
  deriver?: (secret: string, selHex: string) => Promise<string>;
  nouveauSel?: () => string;
  /** Called with the token as soon as the server hands it over. */
  memoriserToken?: (token: string) => void;
}

/**
 * A new credential hash XOR a mask only this device and the server can
 * make: HMAC of the usage and nonce, keyed by the old hashes.
 */
export async function masquerEmpreinte(
  empreinte: string,
  cle: string,
  usage: string,
  nonce: string,
): Promise<string> {
  const clair = depuisHex(empreinte);
  const masque = depuisHex(await hmacSha256Hex(cle, `${usage}:${nonce}`));
  return versHex(clair.map((octet, i) => octet ^ masque[i]));
}

/** Checks of the personalisation block, in their order; null when all pass. */
export function verifierPersonnalisation(
  saisie: SaisieConnexion,
  etat: EtatRejoindre,
): string | null {
  const m = MESSAGES_CONNEXION;
  if (saisie.nouveauMotDePasse.length < LONGUEUR_MIN_MOT_DE_PASSE) return m.nouveauMdpCourt;
  if (saisie.confirmationMotDePasse !== saisie.nouveauMotDePasse) return m.confirmationMdp;
  if (etat.aMotDePasse && saisie.nouveauMotDePasse === saisie.motDePasse) return m.mdpIdentique;
  if (!estPinValide(saisie.nouveauPin)) return m.nouveauPinInvalide;
  if (saisie.confirmationPin !== saisie.nouveauPin) return m.confirmationPin;
  if (saisie.nouveauPin === saisie.pin) return m.pinIdentique;
  return null;
}

/**
 * One press of the sign-in button. Without a known salt it first asks the
 * server for it; a first access found that way stops there and asks for the
 * new password and PIN, which the next press sends.
 */
export async function connecterCollaborateur(
  saisie: SaisieConnexion,
  etatDepart: EtatRejoindre,
  libelleAppareil: string,
  outils: OutilsConnexion = {},
): Promise<ResultatConnexion> {
  let etat = { ...etatDepart };
  const echec = (message: string): ResultatConnexion => ({ ok: false, message, etat });
  const m = MESSAGES_CONNEXION;
  try {
    const identifiant = normaliserIdentifiant(saisie.identifiant);
    if (!identifiant) return echec(m.identifiantVide);
    if (!estPinValide(saisie.pin)) return echec(m.pinInvalide);
    if (!etat.sel) {
      const r = await requeteLan(
        `/api/wifi/salt?identifiant=${encodeURIComponent(identifiant)}`,
        {},
        outils.fetchLan,
      );
      if (r.reseau || !r.json) return echec(m.erreurCommunication);
      const sel = texteMembre(r.json, 'sel_hex');
      if (r.json.ok !== true || !sel) {
        return echec(texteMembre(r.json, 'erreur') || m.compteIntrouvable);
      }
      etat = {
        ...etat,
        identifiant,
        sel,
        aMotDePasse: r.json.a_mot_de_passe !== false,
        premierAcces: r.json.premier_acces === true,
      };
      if (etat.premierAcces && (!saisie.nouveauMotDePasse || !saisie.nouveauPin)) {
        return echec(m.premierAccesDetecte);
      }
    }
    if (etat.aMotDePasse && !saisie.motDePasse) return echec(m.motDePasseVide);
    if (etat.premierAcces) {
      const refus = verifierPersonnalisation(saisie, etat);
      if (refus) return echec(refus);
    }
    const deriver = outils.deriver ?? ((s: string, sel: string) => deriverEmpreinte(s, sel));
    const nouveauSel = etat.premierAcces ? (outils.nouveauSel ?? genererSel)() : '';
    const [pinHash, mdpHash, nouveauPinHash, nouveauMdpHash] = await Promise.all([
      deriver(saisie.pin, etat.sel),
      saisie.motDePasse ? deriver(saisie.motDePasse, etat.sel) : Promise.resolve(''),
      nouveauSel ? deriver(saisie.nouveauPin, nouveauSel) : Promise.resolve(''),
      nouveauSel ? deriver(saisie.nouveauMotDePasse, nouveauSel) : Promise.resolve(''),
    ]);
    const defi = await requeteLan(
      '/api/wifi/defi',
      { methode: 'POST', corps: { identifiant } },
      outils.fetchLan,
    );
    if (defi.reseau || !defi.json) return echec(m.erreurCommunication);
    const nonce = texteMembre(defi.json, 'nonce');
    if (defi.json.ok !== true || !nonce) {
      return echec(texteMembre(defi.json, 'erreur') || m.connexionRefusee);
    }
    // The server keys its masks with the hashes it stores: no password hash
    // for an account that has none.
    const cleMasque = pinHash + (etat.aMotDePasse ? mdpHash : '');
    const [pinPreuve, mdpPreuve, nouveauPinMasque, nouveauMdpMasque] = await Promise.all([
      hmacSha256Hex(pinHash, nonce),
      mdpHash ? hmacSha256Hex(mdpHash, nonce) : Promise.resolve(''),
      nouveauSel
        ? masquerEmpreinte(nouveauPinHash, cleMasque, 'nouveau_pin_hash_hex', nonce)
        : Promise.resolve(''),
      nouveauSel
        ? masquerEmpreinte(nouveauMdpHash, cleMasque, 'nouveau_mdp_hash_hex', nonce)
        : Promise.resolve(''),
    ]);
    const r = await requeteLan(
      '/api/wifi/login',
      {
        methode: 'POST',
        corps: {
          identifiant,
          defi: nonce,
          pin_preuve_hex: pinPreuve,
          mot_de_passe_preuve_hex: mdpPreuve,
          code_invite: etat.codeInvite,
          nouveau_sel_hex: nouveauSel,
          nouveau_pin_hash_masque_hex: nouveauPinMasque,
          nouveau_mdp_hash_masque_hex: nouveauMdpMasque,
          device_label: libelleAppareil,
        },
      },
      outils.fetchLan,
    );
    if (r.reseau || !r.json) return echec(m.erreurCommunication);
    const token = texteMembre(r.json, 'token');
    if (r.json.ok === true && token) outils.memoriserToken?.(token);
    const compte = r.json.compte;
    if (r.json.ok !== true || !token || !compte || typeof compte !== 'object') {
      return echec(texteMembre(r.json, 'erreur') || m.connexionRefusee);
    }
    return {
      ok: true,
      etat,
      token,
      compte: compte as Record<string, unknown>,
      structure: r.json.structure,
    };
  } catch {
    return echec(m.erreurCommunication);
  }
}
