// Installing a verified update: the manifest is proved again, the club's
// data are backed up, then the host downloads, verifies and opens the
// package; without a host the page downloads it and checks its SHA-256
// itself before saving it.
import { sha256 } from '@noble/hashes/sha2.js';
import type { DeploiementMaj } from '../deploiement';
import {
  empreinteManifeste,
  tailleAnnoncee,
  verifierManifeste,
  type ManifesteMaj,
} from './manifeste';

export const OCTETS_PAR_MO = 1048576;
export const ACTION_INSTALLATION = 'INSTALLATION_MAJ_VERIFIEE';
export const ACTION_TELECHARGEMENT = 'TELECHARGEMENT_MAJ_VERIFIEE';
export const MESSAGE_SIGNATURE_INVALIDE = 'Signature du manifeste invalide.';
export const MESSAGE_ENDOMMAGE =
  'Contrôle de sécurité refusé : le fichier reçu a été endommagé sur le réseau et a été supprimé. Vos données sont intactes.';
export const MESSAGE_COUPE =
  'Le téléchargement a été coupé avant la fin. Vos données sont intactes : appuyez sur Réessayer.';

export interface ProgressionInstallation {
  pourcentage: number;
  recuMo: number;
  /** null while the total is unknown. */
  totalMo: number | null;
  etape: string;
}

export interface ResultatSauvegarde {
  ok: boolean;
  message: string;
  chemin?: string;
}

export interface ResultatHote {
  ok: boolean;
  lancee: boolean;
  permissionRequise?: boolean;
  chemin?: string;
  message: string;
}

export interface DependancesInstallation {
  maj: Pick<DeploiementMaj, 'hotesAutorises' | 'clesPubliques'>;
  plateforme: string;
  sauvegardePreventive(): Promise<ResultatSauvegarde>;
  /** Appends one audit-journal entry for the signed-in user. */
  journaliser(action: string, cible: string, details: string): Promise<void>;
  /** The host's download-verify-launch (bridge); null without a host. */
  telechargerHote:
    | ((demande: {
        url: string;
        nomFichier: string;
        sha256Attendu: string;
        tailleOctets?: number | null;
        onProgression?: (p: { pourcentage: number; recuMio: number; totalMio: number }) => void;
      }) => Promise<ResultatHote>)
    | null;
  /** Saves the verified file through the bridge (browser path). */
  enregistrerFichier(
    nom: string,
    type: string,
    octets: Uint8Array,
  ): Promise<{ ok: boolean; message: string; chemin?: string }>;
  fetch?: typeof fetch;
}

export interface ResultatInstallation {
  ok: boolean;
  message: string;
  permissionRequise?: boolean;
  chemin?: string;
  sha256?: string;
}

function extension(plateforme: string): string {
  if (plateforme === 'windows') return 'exe';
  if (plateforme === 'linux') return 'deb';
  return 'apk';
}

/** The manifest's `filename`, else KALVOR_<slug>_v<version>.<extension of its platform>. */
export function nomPaquet(m: ManifesteMaj): string {
  if (typeof m.filename === 'string' && m.filename) return m.filename;
  return `KALVOR_${String(m.slug ?? '')}_v${String(m.latest_version)}.${extension(String(m.platform ?? ''))}`;
}

function mo(octets: number): number {
  return Math.round((octets / OCTETS_PAR_MO) * 100) / 100;
}

export async function installerMiseAJour(
  m: ManifesteMaj,
  progression: (p: ProgressionInstallation) => void,
  d: DependancesInstallation,
): Promise<ResultatInstallation> {
  const verdict = await verifierManifeste(m, d.maj, d.plateforme);
  if (!verdict.ok) return { ok: false, message: verdict.message || MESSAGE_SIGNATURE_INVALIDE };

  progression({
    pourcentage: 2,
    recuMo: 0,
    totalMo: null,
    etape: 'Sauvegarde locale préventive de vos données…',
  });
  const sauvegarde = await d.sauvegardePreventive();
  // Nothing is downloaded unless the club's data are safe first.
  if (!sauvegarde.ok) return { ok: false, message: sauvegarde.message };

  const attendu = empreinteManifeste(m);
  const nom = nomPaquet(m);
  const version = String(m.latest_version);
  const url = String(m.download_url);

  if (d.telechargerHote) {
    const taille = tailleAnnoncee(m);
    progression({
      pourcentage: 5,
      recuMo: 0,
      totalMo: null,
      etape: 'Téléchargement sécurisé de la mise à jour…',
    });
    const r = await d.telechargerHote({
      url,
      nomFichier: nom,
      sha256Attendu: attendu,
      tailleOctets: typeof taille === 'number' ? taille : null,
      onProgression: (p) =>
        progression({
          pourcentage: p.pourcentage,
          recuMo: p.recuMio,
          totalMo: p.totalMio > 0 ? p.totalMio : null,
          etape: `Téléchargement en cours (${Math.round(p.pourcentage)} %)…`,
        }),
    });
    if (!r.ok) return { ok: false, message: r.message };
    await d.journaliser(ACTION_INSTALLATION, version, attendu.slice(0, 16));
    return {
      ok: true,
      message: r.message,
      permissionRequise: r.permissionRequise,
      chemin: r.chemin,
      sha256: attendu,
    };
  }
  return await telechargerDansNavigateur(m, url, nom, attendu, progression, d);
}

/** Largest buffer reserved ahead from an announced size; past it, it grows as bytes come. */
const RESERVE_MAX_OCTETS = 1 << 30;

/**
 * The downloaded bytes in one buffer reserved at the announced size: a
 * right size means no copy at the end. A wrong or missing size still works:
 * the buffer grows by half as needed, and the end cuts it to what came.
 */
export class TamponCroissant {
  private tampon: Uint8Array<ArrayBuffer>;
  private longueur = 0;

  constructor(tailleAnnoncee: number | null) {
    const reserve =
      tailleAnnoncee !== null && tailleAnnoncee > 0
        ? Math.min(tailleAnnoncee, RESERVE_MAX_OCTETS)
        : 1 << 20;
    this.tampon = new Uint8Array(reserve);
  }

  ajouter(morceau: Uint8Array): void {
    const besoin = this.longueur + morceau.byteLength;
    if (besoin > this.tampon.length) {
      const plus = new Uint8Array(Math.max(besoin, Math.ceil(this.tampon.length * 1.5)));
      plus.set(this.tampon.subarray(0, this.longueur));
      this.tampon = plus;
    }
    this.tampon.set(morceau, this.longueur);
    this.longueur = besoin;
  }

  octets(): Uint8Array<ArrayBuffer> {
    return this.longueur === this.tampon.length ? this.tampon : this.tampon.slice(0, this.longueur);
  }
}

async function telechargerDansNavigateur(
  m: ManifesteMaj,
  url: string,
  nom: string,
  attendu: string,
  progression: (p: ProgressionInstallation) => void,
  d: DependancesInstallation,
): Promise<ResultatInstallation> {
  const f = d.fetch ?? globalThis.fetch.bind(globalThis);
  const version = String(m.latest_version);
  let reponse: Response;
  try {
    reponse = await f(url, { method: 'GET' });
  } catch {
    return { ok: false, message: MESSAGE_COUPE };
  }
  if (!reponse.ok || !reponse.body)
    return {
      ok: false,
      message: `Le téléchargement a été interrompu (code ${reponse.status}). Appuyez sur Réessayer.`,
    };
  const longueur = Number(reponse.headers.get('content-length'));
  const annoncee = tailleAnnoncee(m);
  const total =
    Number.isSafeInteger(longueur) && longueur > 0
      ? longueur
      : typeof annoncee === 'number' && annoncee > 0
        ? annoncee
        : null;
  // Copied straight into one buffer of the signed size, so the page never
  // holds the file twice. The browser's own SHA-256 digests it at the end,
  // many times faster than a script; a page without it hashes as bytes come.
  const subtil = (globalThis as { crypto?: Crypto }).crypto?.subtle;
  const hachage = subtil ? null : sha256.create();
  const fichier = new TamponCroissant(
    typeof annoncee === 'number' && annoncee > 0 ? annoncee : total,
  );
  let recu = 0;
  const lecteur = reponse.body.getReader();
  try {
    for (;;) {
      const { done, value } = await lecteur.read();
      if (done) break;
      hachage?.update(value);
      fichier.ajouter(value);
      recu += value.byteLength;
      const totalMo = total === null ? null : mo(total);
      progression({
        pourcentage: total === null ? 60 : Math.round(Math.min(96, (recu * 100) / total)),
        recuMo: mo(recu),
        totalMo,
        etape: `Téléchargement : ${mo(recu).toFixed(2)} Mo${totalMo === null ? '' : ` / ${totalMo} Mo`}`,
      });
    }
  } catch {
    return { ok: false, message: MESSAGE_COUPE };
  }
  progression({
    pourcentage: 98,
    recuMo: mo(recu),
    totalMo: total === null ? null : mo(total),
    etape: "Contrôle d'intégrité SHA-256 et signature…",
  });
  const octets = fichier.octets();
  const empreinte =
    subtil && !hachage ? new Uint8Array(await subtil.digest('SHA-256', octets)) : hachage!.digest();
  const calcule = Array.from(empreinte, (o) => o.toString(16).padStart(2, '0')).join('');
  if (calcule !== attendu) return { ok: false, message: MESSAGE_ENDOMMAGE };
  const type = nom.toLowerCase().endsWith('.apk')
    ? 'application/vnd.android.package-archive'
    : 'application/octet-stream';
  const sauve = await d.enregistrerFichier(nom, type, octets);
  if (!sauve.ok) return { ok: false, message: sauve.message };
  progression({
    pourcentage: 100,
    recuMo: mo(recu),
    totalMo: mo(recu),
    etape: 'Mise à jour vérifiée prête.',
  });
  await d.journaliser(ACTION_TELECHARGEMENT, version, calcule.slice(0, 16));
  return {
    ok: true,
    chemin: sauve.chemin,
    sha256: calcule,
    message: `Fichier de mise à jour v${version} vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.`,
  };
}
