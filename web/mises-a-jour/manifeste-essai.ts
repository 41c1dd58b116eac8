// Signed manifests for the tests, with a key pair made for them.
import nacl from 'tweetnacl';
import { texteSigne, type ManifesteMaj } from './manifeste';

export function enBase64Url(octets: Uint8Array): string {
  let binaire = '';
  for (const o of octets) binaire += String.fromCharCode(o);
  return btoa(binaire).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export const PAIRE_ESSAI = nacl.sign.keyPair.fromSeed(new Uint8Array(32).fill(7));
export const CLE_ESSAI = enBase64Url(PAIRE_ESSAI.publicKey);
export const HOTE_ESSAI = 'maj.essai.invalid';

export function signer(m: ManifesteMaj, cleSecrete = PAIRE_ESSAI.secretKey): ManifesteMaj {
  return {
    ...m,
    signature_ed25519_v2: enBase64Url(nacl.sign.detached(texteSigne(m), cleSecrete)),
  };
}

export function manifesteSigne(
  autres: Partial<ManifesteMaj> = {},
  sha256 = 'ab'.repeat(32),
): ManifesteMaj {
  return signer({
    ok: true,
    message: '',
    latest_version: '2.2.0',
    version_code: 220,
    slug: 'quorvane',
    statut_certification: 'CERTIFIEE_100_POURCENT',
    sha256_binaire: sha256,
    platform: 'linux',
    download_url: `https://${HOTE_ESSAI}/paquets/kalvor.deb`,
    size_bytes: 2048,
    ...autres,
  });
}
