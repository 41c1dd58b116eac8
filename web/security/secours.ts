// The owner's PIN after creation: changed with the current one, or set anew
// from the lock screen with the recovery code given at creation. The code is
// shown once and kept only as a salted PBKDF2 hash, like the PIN.
import {
  changerAccesCompte,
  CLE_SECOURS_PROPRIETAIRE,
  lireMeta,
  type BaseKalvor,
  type Compte,
  type SecoursProprietaire,
} from '../core';
import { estPinValide } from './compte';
import { deriverEmpreinte, genererSel, octetsAleatoires } from './crypto';
import { GardeEssais, messageAttente } from './essais-deverrouillage';

/** Crockford's base 32: no I, L, O or U, so a code read aloud or copied by hand survives. */
const ALPHABET_SECOURS = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
export const CARACTERES_SECOURS = 16;

type Deriver = (secret: string, sel: string) => Promise<string>;

export type ResultatAcces =
  { ok: true; compte: Compte; codeSecours?: string } | { ok: false; message: string };

/** A new code, "XXXX-XXXX-XXXX-XXXX" (80 bits). */
export function genererCodeSecours(): string {
  const octets = octetsAleatoires(CARACTERES_SECOURS);
  let code = '';
  // 256 is a multiple of 32: every character is equally likely.
  for (const octet of octets) code += ALPHABET_SECOURS[octet % 32];
  return code.match(/.{4}/g)!.join('-');
}

/** The code as hashed: upper case, without separators, the look-alike letters read as digits. */
export function normaliserCodeSecours(saisie: string): string | null {
  const texte = saisie
    .toUpperCase()
    .replace(/[\s-]+/g, '')
    .replace(/O/g, '0')
    .replace(/[IL]/g, '1');
  if (texte.length !== CARACTERES_SECOURS) return null;
  for (const c of texte) if (!ALPHABET_SECOURS.includes(c)) return null;
  return texte;
}

/** A fresh code and the record that keeps its hash. */
export async function preparerSecours(
  compteId: string,
  deriver: Deriver = deriverEmpreinte,
): Promise<{ code: string; secours: SecoursProprietaire }> {
  const code = genererCodeSecours();
  const sel_hex = genererSel();
  const empreinte_hex = await deriver(normaliserCodeSecours(code)!, sel_hex);
  return {
    code,
    secours: { compte_id: compteId, sel_hex, empreinte_hex, cree_le: new Date().toISOString() },
  };
}

/** The first refusal of a new PIN typed twice, or null. */
export function refusNouveauPin(pin: string, confirmation: string): string | null {
  if (!estPinValide(pin)) return 'Le nouveau code PIN doit comporter exactement 6 chiffres.';
  if (pin !== confirmation) return 'Les deux saisies du nouveau code PIN ne correspondent pas.';
  return null;
}

async function nouveauPin(pin: string, deriver: Deriver) {
  const sel_hex = genererSel();
  return { sel_hex, pin_hash_hex: await deriver(pin, sel_hex) };
}

export interface OptionsAcces {
  base?: BaseKalvor;
  deriver?: Deriver;
  essais?: GardeEssais;
}

/**
 * The current PIN, asked before any change from an open session: a
 * session left unlocked must not be enough to take the account over.
 * Wrong entries count with the lock screen's.
 */
async function refusPinActuel(
  compte: Compte,
  pinActuel: string,
  deriver: Deriver,
  essais: GardeEssais,
): Promise<string | null> {
  const attente = await essais.attenteMs();
  if (attente > 0) return messageAttente(attente);
  if (
    estPinValide(pinActuel) &&
    (await deriver(pinActuel, compte.sel_hex)) === compte.pin_hash_hex
  ) {
    await essais.reussite();
    return null;
  }
  const delai = await essais.echec();
  return delai > 0
    ? `Code PIN actuel incorrect. ${messageAttente(delai)}`
    : 'Code PIN actuel incorrect : rien n’a été modifié.';
}

/** The settings' change: the current PIN first, then the new one twice. */
export async function changerPinProprietaire(
  compte: Compte,
  pinActuel: string,
  pin: string,
  confirmation: string,
  options: OptionsAcces = {},
): Promise<ResultatAcces> {
  const deriver = options.deriver ?? deriverEmpreinte;
  const refus = refusNouveauPin(pin, confirmation);
  if (refus) return { ok: false, message: refus };
  const essais = options.essais ?? new GardeEssais(options.base);
  const refusActuel = await refusPinActuel(compte, pinActuel, deriver, essais);
  if (refusActuel) return { ok: false, message: refusActuel };
  const apres = await changerAccesCompte(
    compte.id,
    {
      pin: await nouveauPin(pin, deriver),
      journal: {
        utilisateur: compte.identifiant,
        action: 'CHANGEMENT_PIN',
        details: 'Code PIN modifié depuis les paramètres',
      },
    },
    options.base,
  );
  return { ok: true, compte: apres };
}

/** A new recovery code for the signed-in owner; the previous one stops working. */
export async function renouvelerSecours(
  compte: Compte,
  pinActuel: string,
  options: OptionsAcces = {},
): Promise<ResultatAcces> {
  const deriver = options.deriver ?? deriverEmpreinte;
  const essais = options.essais ?? new GardeEssais(options.base);
  const refusActuel = await refusPinActuel(compte, pinActuel, deriver, essais);
  if (refusActuel) return { ok: false, message: refusActuel };
  const { code, secours } = await preparerSecours(compte.id, deriver);
  const apres = await changerAccesCompte(
    compte.id,
    {
      secours,
      journal: {
        utilisateur: compte.identifiant,
        action: 'NOUVEAU_CODE_SECOURS',
        details: 'Nouveau code de secours remis au Propriétaire',
      },
    },
    options.base,
  );
  return { ok: true, compte: apres, codeSecours: code };
}

const MESSAGE_CODE_FAUX = 'Code de secours incorrect.';

/**
 * The lock screen's "Code PIN oublié ?": the recovery code sets a new PIN
 * for the account it was made for, and is replaced by a new code at once.
 */
export async function reinitialiserPinParSecours(
  comptes: readonly Compte[],
  codeSaisi: string,
  pin: string,
  confirmation: string,
  options: OptionsAcces = {},
): Promise<ResultatAcces> {
  const deriver = options.deriver ?? deriverEmpreinte;
  const essais = options.essais ?? new GardeEssais(options.base);
  const attente = await essais.attenteMs();
  if (attente > 0) return { ok: false, message: messageAttente(attente) };
  const refus = refusNouveauPin(pin, confirmation);
  if (refus) return { ok: false, message: refus };
  const secours = await lireMeta<SecoursProprietaire | null>(
    CLE_SECOURS_PROPRIETAIRE,
    null,
    options.base,
  );
  const compte = secours ? comptes.find((c) => c.id === secours.compte_id) : undefined;
  if (!secours || !compte) {
    return {
      ok: false,
      message:
        "Aucun code de secours n'est enregistré sur cet appareil. Restaurez une sauvegarde pour retrouver l'accès.",
    };
  }
  const code = normaliserCodeSecours(codeSaisi);
  if (!code || (await deriver(code, secours.sel_hex)) !== secours.empreinte_hex) {
    const delai = await essais.echec();
    return {
      ok: false,
      message: delai > 0 ? `${MESSAGE_CODE_FAUX} ${messageAttente(delai)}` : MESSAGE_CODE_FAUX,
    };
  }
  await essais.reussite();
  const suivant = await preparerSecours(compte.id, deriver);
  const apres = await changerAccesCompte(
    compte.id,
    {
      pin: await nouveauPin(pin, deriver),
      secours: suivant.secours,
      journal: {
        utilisateur: compte.identifiant,
        action: 'REINITIALISATION_PIN',
        details: 'Code PIN redéfini avec le code de secours ; nouveau code de secours remis',
      },
    },
    options.base,
  );
  return { ok: true, compte: apres, codeSecours: suivant.code };
}
