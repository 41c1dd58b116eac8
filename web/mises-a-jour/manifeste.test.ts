import nacl from 'tweetnacl';
import { describe, expect, it } from 'vitest';
import {
  base64UrlVersOctets,
  lireManifeste,
  MESSAGES_MANIFESTE,
  verifierManifeste,
  type ManifesteMaj,
} from './manifeste';
import { CLE_ESSAI, enBase64Url, HOTE_ESSAI, manifesteSigne, signer } from './manifeste-essai';

const MAJ = { hotesAutorises: [HOTE_ESSAI], clesPubliques: [CLE_ESSAI] };
const AUTRE_CLE = enBase64Url(nacl.sign.keyPair.fromSeed(new Uint8Array(32).fill(9)).publicKey);

async function verdict(
  m: ManifesteMaj,
  cles = MAJ.clesPubliques,
  plateforme = 'linux',
): Promise<string> {
  const v = await verifierManifeste(m, { ...MAJ, clesPubliques: cles }, plateforme);
  return v.ok ? 'ok' : v.message;
}

describe('verifierManifeste : règles de signature dans leur ordre', () => {
  const bon = manifesteSigne();
  const signature = base64UrlVersOctets(String(bon.signature_ed25519_v2))!;
  it.each<[string, ManifesteMaj, string]>([
    ['manifeste signé', bon, 'ok'],
    [
      'certification absente (avant toute autre règle)',
      { ...bon, statut_certification: 'EN_COURS', sha256_binaire: 'x' },
      MESSAGES_MANIFESTE.nonCertifiee,
    ],
    [
      'empreinte trop courte',
      { ...bon, sha256_binaire: 'ab'.repeat(31) },
      MESSAGES_MANIFESTE.empreinte,
    ],
    [
      'empreinte non hexadécimale',
      { ...bon, sha256_binaire: 'zz'.repeat(32) },
      MESSAGES_MANIFESTE.empreinte,
    ],
    [
      'signature de 63 octets',
      { ...bon, signature_ed25519_v2: enBase64Url(signature.slice(0, 63)) },
      MESSAGES_MANIFESTE.signatureTronquee,
    ],
    [
      'signature absente',
      { ...bon, signature_ed25519_v2: undefined },
      MESSAGES_MANIFESTE.signatureTronquee,
    ],
    [
      'signature hors Base64URL',
      { ...bon, signature_ed25519_v2: '!'.repeat(86) },
      MESSAGES_MANIFESTE.signatureTronquee,
    ],
    ['version modifiée', { ...bon, latest_version: '2.3.0' }, MESSAGES_MANIFESTE.signatureRefusee],
    [
      'empreinte modifiée',
      { ...bon, sha256_binaire: 'cd'.repeat(32) },
      MESSAGES_MANIFESTE.signatureRefusee,
    ],
    ['code de version modifié', { ...bon, version_code: 221 }, MESSAGES_MANIFESTE.signatureRefusee],
  ])('%s', async (_nom, m, attendu) => {
    expect(await verdict(m)).toBe(attendu);
  });

  it('une empreinte en majuscules avec espaces est signée sous sa forme minuscule', async () => {
    const m = manifesteSigne({}, 'AB'.repeat(32));
    expect(await verdict({ ...m, sha256_binaire: `  ${'AB'.repeat(32)} ` })).toBe('ok');
  });

  it('refuse une clé inconnue ; saute une clé qui ne fait pas 32 octets', async () => {
    expect(await verdict(bon, [AUTRE_CLE])).toBe(MESSAGES_MANIFESTE.signatureRefusee);
    const cle31 = enBase64Url(base64UrlVersOctets(CLE_ESSAI)!.slice(0, 31));
    expect(await verdict(bon, [cle31, 'pas une clé', CLE_ESSAI])).toBe('ok');
    expect(await verdict(bon, [cle31])).toBe(MESSAGES_MANIFESTE.signatureRefusee);
  });
});

describe('entrées refusées', () => {
  it.each<[string, Partial<ManifesteMaj>, string]>([
    ['version « abc »', { latest_version: 'abc' }, MESSAGES_MANIFESTE.versionInvalide],
    ['taille négative', { size_bytes: -5 }, MESSAGES_MANIFESTE.taille],
    ['taille non entière', { size_bytes: '12.5' }, MESSAGES_MANIFESTE.taille],
    [
      'hôte étranger',
      { download_url: 'https://ailleurs.example/k.deb' },
      MESSAGES_MANIFESTE.adresse,
    ],
    [
      'hôte qui commence comme le bon',
      { download_url: `https://${HOTE_ESSAI}.ailleurs.example/k.deb` },
      MESSAGES_MANIFESTE.adresse,
    ],
    ['schéma http', { download_url: `http://${HOTE_ESSAI}/k.deb` }, MESSAGES_MANIFESTE.adresse],
    [
      'identifiants dans l’adresse',
      { download_url: `https://a:b@${HOTE_ESSAI}/k.deb` },
      MESSAGES_MANIFESTE.adresse,
    ],
    ['« ../ » dans le nom', { filename: '../kalvor.deb' }, MESSAGES_MANIFESTE.nomFichier],
    ['barre oblique dans le nom', { filename: 'a/kalvor.deb' }, MESSAGES_MANIFESTE.nomFichier],
    ['barre inverse dans le nom', { filename: 'a\\kalvor.deb' }, MESSAGES_MANIFESTE.nomFichier],
    [
      'installeur Windows proposé à Linux',
      { platform: 'windows' },
      'Cette mise à jour est prévue pour Windows et ne peut pas être installée sur cet appareil (Linux).',
    ],
  ])('%s', async (_nom, autres, message) => {
    // Signed properly: these members are outside the signed text.
    expect(await verdict(signer(manifesteSigne(autres)))).toBe(message);
  });

  it('lit un manifeste, refuse ce qui n’en est pas un', () => {
    expect(lireManifeste('{"ok":true,"latest_version":"2.2.0"}')).toMatchObject({
      ok: true,
      manifeste: { ok: true, latest_version: '2.2.0', message: '' },
    });
    for (const corps of ['<html>', '[1,2]', 'null', '"texte"'])
      expect(lireManifeste(corps)).toEqual({ ok: false, message: MESSAGES_MANIFESTE.illisible });
    expect(lireManifeste(' '.repeat(50 * 1024 * 1024))).toEqual({
      ok: false,
      message: MESSAGES_MANIFESTE.tropGrand,
    });
  });
});
