// The sign-in a phone of this version makes, for tests and benchmarks that
// talk to the LAN server without a page: a one-time challenge first, then
// HMAC proofs of the stored hashes over its nonce (the hashes never travel).
import { createHmac } from 'node:crypto';

export type PosterLan = (chemin: string, corps: unknown) => Promise<Record<string, unknown>>;

export const preuveHmac = (empreinte: string, nonce: string): string =>
  createHmac('sha256', Buffer.from(empreinte, 'utf8')).update(nonce, 'utf8').digest('hex');

/** Signs in an account that is past its first access; the server's answer. */
export async function connecterLan(
  poster: PosterLan,
  identifiant: string,
  pinHash: string,
  mdpHash = '',
  libelle = 'Essai',
): Promise<Record<string, unknown>> {
  const defi = await poster('/api/wifi/defi', { identifiant });
  const nonce = typeof defi.nonce === 'string' ? defi.nonce : '';
  return await poster('/api/wifi/login', {
    identifiant,
    defi: nonce,
    pin_preuve_hex: preuveHmac(pinHash, nonce),
    mot_de_passe_preuve_hex: mdpHash ? preuveHmac(mdpHash, nonce) : '',
    code_invite: '',
    device_label: libelle,
  });
}

/** A new hash sent on a first access, masked by the old hashes and the nonce. */
export function masquerEmpreinte(
  empreinte: string,
  cle: string,
  usage: string,
  nonce: string,
): string {
  const flot = createHmac('sha256', Buffer.from(cle, 'utf8'))
    .update(`${usage}:${nonce}`, 'utf8')
    .digest();
  const octets = Buffer.from(empreinte, 'hex');
  return Buffer.from(octets.map((o, i) => o ^ flot[i])).toString('hex');
}

export interface PremierAcces {
  identifiant: string;
  pinHash: string;
  mdpHash: string;
  codeInvite: string;
  nouveauSel: string;
  nouveauPinHash: string;
  nouveauMdpHash: string;
  libelle: string;
}

/** The first sign-in of an invited account, which sets its own PIN and password. */
export async function premierAccesLan(
  poster: PosterLan,
  a: PremierAcces,
): Promise<Record<string, unknown>> {
  const defi = await poster('/api/wifi/defi', { identifiant: a.identifiant });
  const nonce = typeof defi.nonce === 'string' ? defi.nonce : '';
  const cle = a.pinHash + a.mdpHash;
  return await poster('/api/wifi/login', {
    identifiant: a.identifiant,
    defi: nonce,
    pin_preuve_hex: preuveHmac(a.pinHash, nonce),
    mot_de_passe_preuve_hex: preuveHmac(a.mdpHash, nonce),
    code_invite: a.codeInvite,
    nouveau_sel_hex: a.nouveauSel,
    nouveau_pin_hash_masque_hex: masquerEmpreinte(
      a.nouveauPinHash,
      cle,
      'nouveau_pin_hash_hex',
      nonce,
    ),
    nouveau_mdp_hash_masque_hex: masquerEmpreinte(
      a.nouveauMdpHash,
      cle,
      'nouveau_mdp_hash_hex',
      nonce,
    ),
    device_label: a.libelle,
  });
}
