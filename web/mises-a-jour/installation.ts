// Installing a verified update: the manifest is proved again, the club's
// data are backed up, then the host downloads, verifies and opens the
// package; without a host the page downloads it and checks its SHA-256
// itself before saving it.
import type { DeploiementMaj } from '../deploiement';
import { preparerLecture, type ResultatLecture } from '../security';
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
    fichier: Blob,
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
  const type = nom.toLowerCase().endsWith('.apk')
    ? 'application/vnd.android.package-archive'
    : 'application/octet-stream';
  // Kept in a Blob, whose bytes the browser holds outside the page's heap.
  // A file of announced size is read into one buffer and hashed by Web
  // Crypto at its end; otherwise its pieces are hashed as they come, in a
  // worker that starts while the request is on its way.
  const annoncee = tailleAnnoncee(m);
  const lecture = preparerLecture({
    garderType: type,
    ...(typeof annoncee === 'number' ? { tailleAttendue: annoncee } : {}),
  });
  let reponse: Response;
  try {
    reponse = await f(url, { method: 'GET' });
  } catch {
    lecture.abandonner();
    return { ok: false, message: MESSAGE_COUPE };
  }
  if (!reponse.ok || !reponse.body) {
    lecture.abandonner();
    return {
      ok: false,
      message: `Le téléchargement a été interrompu (code ${reponse.status}). Appuyez sur Réessayer.`,
    };
  }
  const longueur = Number(reponse.headers.get('content-length'));
  const total =
    Number.isSafeInteger(longueur) && longueur > 0
      ? longueur
      : typeof annoncee === 'number' && annoncee > 0
        ? annoncee
        : null;
  const totalMo = total === null ? null : mo(total);
  let lu: ResultatLecture;
  try {
    lu = await lecture.lire(reponse.body, (recu) =>
      progression({
        pourcentage: total === null ? 60 : Math.round(Math.min(96, (recu * 100) / total)),
        recuMo: mo(recu),
        totalMo,
        etape: `Téléchargement : ${mo(recu).toFixed(2)} Mo${totalMo === null ? '' : ` / ${totalMo} Mo`}`,
      }),
    );
  } catch {
    return { ok: false, message: MESSAGE_COUPE };
  }
  const recu = lu.octets;
  progression({
    pourcentage: 98,
    recuMo: mo(recu),
    totalMo,
    etape: "Contrôle d'intégrité SHA-256 et signature…",
  });
  const calcule = lu.empreinte;
  if (calcule !== attendu || !lu.fichier) return { ok: false, message: MESSAGE_ENDOMMAGE };
  const sauve = await d.enregistrerFichier(nom, type, lu.fichier);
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
