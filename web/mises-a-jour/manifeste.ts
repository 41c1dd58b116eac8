// The update manifest: reading the server's answer, proving it was signed
// by the publisher, and checking that what it offers can be fetched and
// installed here. Everything from the server passes these checks before a
// byte is downloaded.
import type { DeploiementMaj } from '../deploiement';
import { versionBienFormee } from './versions';

export interface ManifesteMaj {
  ok: boolean;
  message: string;
  latest_version?: string;
  version_code?: unknown;
  slug?: unknown;
  statut_certification?: unknown;
  sha256_binaire?: unknown;
  signature_ed25519_v2?: unknown;
  platform?: unknown;
  filename?: unknown;
  download_url?: unknown;
  size_bytes?: unknown;
  [autre: string]: unknown;
}

export type Verdict = { ok: true } | { ok: false; message: string };

/** A manifest is a few hundred bytes; anything far larger is not one. */
export const TAILLE_MAX_MANIFESTE_CARACTERES = 64 * 1024;
export const STATUT_CERTIFIE = 'CERTIFIEE_100_POURCENT';
const OCTETS_SIGNATURE = 64;
const OCTETS_CLE = 32;

export const MESSAGES_MANIFESTE = Object.freeze({
  illisible: 'Réponse du serveur de mise à jour illisible (format JSON attendu).',
  tropGrand: 'Réponse du serveur de mise à jour trop volumineuse : elle a été ignorée.',
  versionInvalide: 'Numéro de version proposé par le serveur invalide.',
  nonCertifiee: "Cette version n'est pas encore certifiée à 100 % par KALVOR.",
  empreinte: 'Empreinte de sécurité SHA-256 absente ou invalide.',
  signatureTronquee: 'Signature numérique Ed25519 absente ou tronquée.',
  signatureRefusee: 'Signature numérique Ed25519 refusée par votre application.',
  taille: 'Taille annoncée du fichier de mise à jour invalide.',
  adresse:
    'Adresse de téléchargement refusée : seul le serveur officiel KALVOR en HTTPS est autorisé.',
  nomFichier: 'Nom du fichier de mise à jour refusé : il ne doit désigner aucun dossier.',
});

/** Base64URL (padding optional) to bytes; null when the text is not Base64URL. */
export function base64UrlVersOctets(texte: string): Uint8Array | null {
  const t = texte.trim().replace(/=+$/, '');
  if (!/^[A-Za-z0-9_-]*$/.test(t) || t.length % 4 === 1) return null;
  const b64 = t.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((t.length + 3) % 4);
  try {
    const binaire = atob(b64);
    const octets = new Uint8Array(binaire.length);
    for (let i = 0; i < binaire.length; i += 1) octets[i] = binaire.charCodeAt(i);
    return octets;
  } catch {
    return null;
  }
}

/** Parses the server's body. Only an object with a boolean-ish `ok` is a manifest. */
export function lireManifeste(
  corps: string,
): { ok: true; manifeste: ManifesteMaj } | { ok: false; message: string } {
  if (corps.length > TAILLE_MAX_MANIFESTE_CARACTERES)
    return { ok: false, message: MESSAGES_MANIFESTE.tropGrand };
  let brut: unknown;
  try {
    brut = JSON.parse(corps);
  } catch {
    return { ok: false, message: MESSAGES_MANIFESTE.illisible };
  }
  if (!brut || typeof brut !== 'object' || Array.isArray(brut))
    return { ok: false, message: MESSAGES_MANIFESTE.illisible };
  const o = brut as Record<string, unknown>;
  return {
    ok: true,
    manifeste: {
      ...o,
      ok: o.ok !== false,
      message: typeof o.message === 'string' ? o.message : '',
      latest_version:
        o.latest_version === undefined || o.latest_version === null
          ? undefined
          : String(o.latest_version),
    },
  };
}

export function empreinteManifeste(m: ManifesteMaj): string {
  return String(m.sha256_binaire ?? '')
    .trim()
    .toLowerCase();
}

function versionCode(m: ManifesteMaj): number {
  const n = Number(m.version_code ?? 0);
  return Number.isFinite(n) ? n : 0;
}

/** The text the publisher signs: slug|version|code|sha256, in UTF-8. */
export function texteSigne(m: ManifesteMaj): Uint8Array {
  const texte = [
    String(m.slug ?? ''),
    String(m.latest_version ?? ''),
    String(versionCode(m)),
    empreinteManifeste(m),
  ].join('|');
  // Copied into this realm's Uint8Array: the signature library checks the
  // type, and some engines hand out the encoder's bytes from another realm.
  return new Uint8Array(new TextEncoder().encode(texte));
}

/**
 * The publisher's proof, first failing rule first. Keys that are not 32
 * bytes are skipped. The signature library is loaded on the first check, so
 * it never weighs on the application's start.
 */
export async function verifierSignatureManifeste(
  m: ManifesteMaj,
  clesPubliques: string[],
): Promise<Verdict> {
  if (m.statut_certification !== STATUT_CERTIFIE)
    return { ok: false, message: MESSAGES_MANIFESTE.nonCertifiee };
  if (!/^[0-9a-f]{64}$/.test(empreinteManifeste(m)))
    return { ok: false, message: MESSAGES_MANIFESTE.empreinte };
  const signature =
    typeof m.signature_ed25519_v2 === 'string' ? base64UrlVersOctets(m.signature_ed25519_v2) : null;
  if (!signature || signature.length !== OCTETS_SIGNATURE)
    return { ok: false, message: MESSAGES_MANIFESTE.signatureTronquee };
  const message = texteSigne(m);
  const { default: nacl } = await import('tweetnacl');
  const valide = clesPubliques.some((texteCle) => {
    const cle = base64UrlVersOctets(texteCle);
    return (
      cle !== null &&
      cle.length === OCTETS_CLE &&
      nacl.sign.detached.verify(message, signature, cle)
    );
  });
  return valide ? { ok: true } : { ok: false, message: MESSAGES_MANIFESTE.signatureRefusee };
}

/** Announced size in bytes: absent is unknown; anything but a whole number ≥ 0 is refused. */
export function tailleAnnoncee(m: ManifesteMaj): number | null | 'invalide' {
  if (m.size_bytes === undefined || m.size_bytes === null || m.size_bytes === '') return null;
  const n = Number(m.size_bytes);
  return Number.isSafeInteger(n) && n >= 0 ? n : 'invalide';
}

function adresseAutorisee(adresse: unknown, hotes: string[]): boolean {
  if (typeof adresse !== 'string') return false;
  let url: URL;
  try {
    url = new URL(adresse);
  } catch {
    return false;
  }
  // `host` drops the default port, so "kalvor.cg:443" and "kalvor.cg" agree.
  return url.protocol === 'https:' && !url.username && !url.password && hotes.includes(url.host);
}

/** A bare file name: no folder, no "..", no control character. */
export function nomFichierSur(nom: string): boolean {
  return (
    nom.length > 0 &&
    nom.length <= 200 &&
    !/[/\\:]/.test(nom) &&
    ![...nom].some((c) => c.charCodeAt(0) < 0x20) &&
    !nom.includes('..') &&
    nom.trim() === nom
  );
}

export const NOMS_PLATEFORMES: Readonly<Record<string, string>> = Object.freeze({
  windows: 'Windows',
  linux: 'Linux',
  android: 'Android',
});

function nomPlateforme(p: string): string {
  return NOMS_PLATEFORMES[p] ?? `« ${p || 'inconnue'} »`;
}

/**
 * What the signature does not cover: the version's form, the size, where
 * the file comes from, its name and the system it is made for.
 */
export function verifierOffre(
  m: ManifesteMaj,
  maj: Pick<DeploiementMaj, 'hotesAutorises'>,
  plateforme: string,
): Verdict {
  if (!versionBienFormee(m.latest_version))
    return { ok: false, message: MESSAGES_MANIFESTE.versionInvalide };
  if (tailleAnnoncee(m) === 'invalide') return { ok: false, message: MESSAGES_MANIFESTE.taille };
  if (!adresseAutorisee(m.download_url, maj.hotesAutorises))
    return { ok: false, message: MESSAGES_MANIFESTE.adresse };
  if (m.filename !== undefined && m.filename !== null && m.filename !== '') {
    if (typeof m.filename !== 'string' || !nomFichierSur(m.filename))
      return { ok: false, message: MESSAGES_MANIFESTE.nomFichier };
  }
  const cible = String(m.platform ?? '');
  if (cible !== plateforme)
    return {
      ok: false,
      message: `Cette mise à jour est prévue pour ${nomPlateforme(cible)} et ne peut pas être installée sur cet appareil (${nomPlateforme(plateforme)}).`,
    };
  return { ok: true };
}

/** Signature first (its messages come first), then the offer. */
export async function verifierManifeste(
  m: ManifesteMaj,
  maj: Pick<DeploiementMaj, 'hotesAutorises' | 'clesPubliques'>,
  plateforme: string,
): Promise<Verdict> {
  const signature = await verifierSignatureManifeste(m, maj.clesPubliques);
  return signature.ok ? verifierOffre(m, maj, plateforme) : signature;
}
