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
