// Checking the update server, only when the user asks: each manifest
// endpoint in turn, through the host first, directly when no host answered.
import type { DeploiementMaj } from '../deploiement';
import {
  lireManifeste,
  MESSAGES_MANIFESTE,
  TAILLE_MAX_MANIFESTE_CARACTERES,
  verifierManifeste,
  type ManifesteMaj,
} from './manifeste';
import { noterVerificationMaj } from './rappel';
import { stockageNavigateur, type StockageCles } from './stockage';
import { comparerVersions, versionBienFormee } from './versions';

export const DELAI_MANIFESTE_DIRECT_MS = 12000;
/**
 * Longest wait for any manifest answer, over every address and both ways of
 * asking: offline, the owner hears it in seconds, not after each timeout.
 */
export const DELAI_VERIFICATION_TOTAL_MS = 5000;
export const MESSAGE_HORS_CONNEXION =
  'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.';
export const MESSAGE_REFUS_SECURITE = 'Mise à jour refusée par le contrôle de sécurité.';

export interface ReponseManifesteHote {
  status: number;
  body: string;
  error: string;
}

export interface DependancesVerification {
  versionCourante: string;
  slug: string;
  /** "windows" or "linux" from the desktop host, "android" otherwise. */
  plateforme: string;
  maj: DeploiementMaj;
  /** The host's fetch (bridge); null when no host is present. */
  lireManifesteHote(url: string): Promise<ReponseManifesteHote | null>;
  fetch?: typeof fetch;
  maintenant?: () => number;
  stockage?: StockageCles | null;
  delaiDirectMs?: number;
  delaiTotalMs?: number;
}

export interface ResultatVerificationMaj {
  ok: boolean;
  miseAJourDisponible: boolean;
  message: string;
  manifeste?: ManifesteMaj;
}

/** Both endpoints, in order, with the app, running version and platform. */
export function adressesManifeste(
  maj: Pick<DeploiementMaj, 'serveur' | 'cheminsManifeste'>,
  slug: string,
  version: string,
  plateforme: string,
): string[] {
  const requete = new URLSearchParams({ app: slug, current: version, platform: plateforme });
  return maj.cheminsManifeste.map(
    (chemin) => `${maj.serveur}${chemin}${chemin.includes('?') ? '&' : '?'}${requete.toString()}`,
  );
}

/**
 * The body as text, read no further than `max` bytes plus one: an endless
 * or huge answer is cut and then refused as too large, never held whole.
 */
async function texteBorne(r: Response, max: number): Promise<string> {
  if (!r.body) return await r.text();
  const lecteur = r.body.getReader();
  const decodeur = new TextDecoder();
  let texte = '';
  let octets = 0;
  for (;;) {
    const { done, value } = await lecteur.read();
    if (done) break;
    octets += value.byteLength;
    texte += decodeur.decode(value, { stream: true });
    if (octets > max) {
      await lecteur.cancel();
      // Stands for the cut answer: only its length matters from here on.
      return 'x'.repeat(max + 1);
    }
  }
  return texte + decodeur.decode();
}

async function lireDirect(
  url: string,
  f: typeof fetch,
  delaiMs: number,
): Promise<{ status: number; body: string }> {
  const arret = new AbortController();
  const minuterie = setTimeout(() => arret.abort(), delaiMs);
  try {
    const r = await f(url, {
      method: 'GET',
      headers: { Accept: 'application/json' },
      signal: arret.signal,
    });
    return {
      status: r.status,
      body: (await texteBorne(r, TAILLE_MAX_MANIFESTE_CARACTERES)).trim(),
    };
  } finally {
    clearTimeout(minuterie);
  }
}

async function lireCorps(
  url: string,
  d: DependancesVerification,
): Promise<{ status: number; body: string }> {
  const hote = await d.lireManifesteHote(url);
  if (hote && hote.status !== 0) return { status: hote.status, body: hote.body };
  const f = d.fetch ?? globalThis.fetch.bind(globalThis);
  return await lireDirect(url, f, d.delaiDirectMs ?? DELAI_MANIFESTE_DIRECT_MS);
}

export async function verifierMiseAJour(
  d: DependancesVerification,
): Promise<ResultatVerificationMaj> {
  let minuterie: ReturnType<typeof setTimeout> | undefined;
  const horsDelai = new Promise<ResultatVerificationMaj>((ok) => {
    minuterie = setTimeout(
      () => ok({ ok: false, miseAJourDisponible: false, message: MESSAGE_HORS_CONNEXION }),
      d.delaiTotalMs ?? DELAI_VERIFICATION_TOTAL_MS,
    );
  });
  try {
    // A request still running past the deadline is left to end on its own:
    // its answer is no longer awaited by anyone.
    return await Promise.race([verifierSansDelai(d), horsDelai]);
  } finally {
    clearTimeout(minuterie);
  }
}

async function verifierSansDelai(d: DependancesVerification): Promise<ResultatVerificationMaj> {
  const stockage = d.stockage === undefined ? stockageNavigateur() : d.stockage;
  const maintenant = d.maintenant ?? Date.now;
  // A server that answered with something unreadable says more than "no
  // connection"; it is reported when no endpoint did better.
  let refusLecture: string | null = null;
  for (const url of adressesManifeste(d.maj, d.slug, d.versionCourante, d.plateforme)) {
    let reponse: { status: number; body: string };
    try {
      reponse = await lireCorps(url, d);
    } catch {
      continue;
    }
    if (reponse.status < 200 || reponse.status > 299 || !reponse.body) continue;
    const lu = lireManifeste(reponse.body);
    if (!lu.ok) {
      refusLecture = lu.message;
      continue;
    }
    noterVerificationMaj(maintenant(), stockage);
    return await conclure(lu.manifeste, d);
  }
  return {
    ok: false,
    miseAJourDisponible: false,
    message: refusLecture ?? MESSAGE_HORS_CONNEXION,
  };
}

async function conclure(
  m: ManifesteMaj,
  d: DependancesVerification,
): Promise<ResultatVerificationMaj> {
  const version = d.versionCourante;
  if (!m.ok || m.latest_version === undefined) {
    return {
      ok: true,
      miseAJourDisponible: false,
      message: m.message || `Vous utilisez déjà la dernière version certifiée (${version}).`,
    };
  }
  if (!versionBienFormee(m.latest_version))
    return { ok: false, miseAJourDisponible: false, message: MESSAGES_MANIFESTE.versionInvalide };
  if (comparerVersions(m.latest_version, version) <= 0) {
    return {
      ok: true,
      miseAJourDisponible: false,
      message: `Votre application est à jour (version ${version}). Vos données restent 100 % hors ligne.`,
    };
  }
  const verdict = await verifierManifeste(m, d.maj, d.plateforme);
  if (!verdict.ok)
    return {
      ok: false,
      miseAJourDisponible: false,
      message: verdict.message || MESSAGE_REFUS_SECURITE,
    };
  return {
    ok: true,
    miseAJourDisponible: true,
    manifeste: m,
    message: `Nouvelle version ${m.latest_version} disponible et vérifiée. Toutes vos fiches, vos documents et vos réglages seront conservés.`,
  };
}
