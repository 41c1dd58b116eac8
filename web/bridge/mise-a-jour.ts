// Updates: the manifest read by the host, the installer downloaded, checked
// against its SHA-256 and launched.
import { appelerHote } from './appel';
import { hoteBureau, hoteMobile, texteErreur } from './detection';
import {
  booleen,
  estObjet,
  lireJsonEnveloppe,
  nombre,
  objetReponse,
  texte,
  texteOptionnel,
} from './reponses';
import { estPoignee, type PoigneeEcoute } from './resultats';
import { systeme } from './systeme';

export interface ReponseManifeste {
  status: number;
  body: string;
  error: string;
}
export interface ResultatMaj {
  ok: boolean;
  lancee: boolean;
  permissionRequise?: boolean;
  chemin?: string;
  message: string;
}
export interface ProgressionMaj {
  pourcentage: number;
  recuMio: number;
  totalMio: number;
}

const OCTETS_PAR_MIO = 1048576;

function lireManifeste(reponse: unknown): ReponseManifeste {
  const o = objetReponse(lireJsonEnveloppe(reponse));
  return { status: nombre(o, 'status'), body: texte(o, 'body'), error: texte(o, 'error') };
}

export async function lireManifesteMaj(url: string): Promise<ReponseManifeste | null> {
  return await appelerHote<ReponseManifeste | null>({
    bureau: { commande: 'verifier_manifeste_maj_http', arguments: { url }, lire: lireManifeste },
    mobile: { methode: 'getUpdateManifest', arguments: { url }, lire: lireManifeste },
    navigateur: () => null,
    echec: (erreur) => ({ status: 0, body: '', error: texteErreur(erreur) }),
  });
}

function arrondi2(n: number): number {
  return Math.round(n * 100) / 100;
}

/** A progress event of the mobile installer; unreadable numbers count as zero. */
function lireProgression(donnees: unknown): ProgressionMaj {
  const d = estObjet(donnees) ? donnees : {};
  const pct = Number(d.pct);
  return {
    pourcentage: Math.min(100, Math.max(0, Number.isFinite(pct) ? pct : 0)),
    recuMio: arrondi2((Number(d.receivedBytes) || 0) / OCTETS_PAR_MIO),
    totalMio: arrondi2((Number(d.totalBytes) || 0) / OCTETS_PAR_MIO),
  };
}

/** How often the page asks the desktop host how much of the installer arrived. */
const INTERVALLE_PROGRESSION_MS = 500;

/** `recus` bytes of `total` (0: unknown) as a progress event. */
function progressionOctets(recus: number, total: number): ProgressionMaj {
  return {
    // Verification and launch follow the last byte: 100 % waits for the answer.
    pourcentage: total > 0 ? Math.min(99, (recus / total) * 100) : 20,
    recuMio: arrondi2(recus / OCTETS_PAR_MIO),
    totalMio: arrondi2(total / OCTETS_PAR_MIO),
  };
}

/**
 * Runs the desktop host's download while asking it, every
 * INTERVALLE_PROGRESSION_MS, for the bytes received ("progression_maj_exe").
 * A host that cannot say leaves the bar where it is.
 */
async function avecProgressionBureau<T>(
  appel: () => Promise<T>,
  total: number,
  onProgression: (p: ProgressionMaj) => void,
): Promise<T> {
  const bureau = hoteBureau();
  let actif = bureau !== null;
  const sonder = async () => {
    while (actif && bureau) {
      await new Promise((r) => setTimeout(r, INTERVALLE_PROGRESSION_MS));
      if (!actif) return;
      try {
        const r = await bureau.invoke('progression_maj_exe', {});
        const recus = estObjet(r) ? Number(r.recus) : NaN;
        if (actif && Number.isFinite(recus)) onProgression(progressionOctets(recus, total));
      } catch {
        actif = false;
      }
    }
  };
  onProgression(progressionOctets(0, total));
  void sonder();
  try {
    return await appel();
  } finally {
    actif = false;
  }
}

export async function telechargerEtInstallerMaj(demande: {
  url: string;
  nomFichier: string;
  sha256Attendu: string;
  /** The manifest's size, for "MB received / total"; null when unknown. */
  tailleOctets?: number | null;
  onProgression?: (p: ProgressionMaj) => void;
}): Promise<ResultatMaj> {
  const { url, nomFichier, sha256Attendu, onProgression } = demande;
  const total = demande.tailleOctets ?? 0;
  const resultat = (o: Record<string, unknown>, lancee: boolean, messageDefaut: string) => ({
    ok: booleen(o, 'ok'),
    lancee,
    chemin: texteOptionnel(o, 'path'),
    message: texte(o, 'message') || messageDefaut,
  });
  return await appelerHote<ResultatMaj>({
    bureau: {
      commande: 'telecharger_et_lancer_maj_exe',
      arguments: { url, nomFichier, sha256Attendu },
      autour: (appel) =>
        onProgression ? avecProgressionBureau(appel, total, onProgression) : appel(),
      lire: (r) => {
        onProgression?.({
          pourcentage: 100,
          recuMio: arrondi2(total / OCTETS_PAR_MIO),
          totalMio: arrondi2(total / OCTETS_PAR_MIO),
        });
        const o = objetReponse(lireJsonEnveloppe(r));
        return resultat(
          o,
          booleen(o, 'ok'),
          `Installeur ${systeme('bureau')} vérifié et lancé. Vos données locales sont conservées.`,
        );
      },
    },
    mobile: {
      methode: 'downloadAndInstallUpdate',
      arguments: { url, filename: nomFichier, expectedSha256: sha256Attendu },
      lire: (r) => {
        const o = objetReponse(r);
        const permissionRequise = booleen(o, 'permissionRequired');
        return {
          ...resultat(
            o,
            booleen(o, 'launched'),
            permissionRequise
              ? "Autorisez l'installation depuis cette source sur votre téléphone, puis appuyez sur Lancer l'installation maintenant."
              : "La fenêtre d'installation Android est ouverte : vos données sont conservées.",
          ),
          permissionRequise,
        };
      },
      autour: async (plugin, appel) => {
        let ecouteur: PoigneeEcoute | null = null;
        try {
          const ajouter = plugin.addListener;
          if (typeof ajouter === 'function' && onProgression) {
            const poignee: unknown = await Promise.resolve(
              ajouter.call(plugin, 'updateProgress', (donnees: unknown) =>
                onProgression(lireProgression(donnees)),
              ) as unknown,
            );
            if (estPoignee(poignee)) ecouteur = poignee;
          }
          return await appel();
        } finally {
          try {
            await ecouteur?.remove();
          } catch {
            // A listener that cannot be removed dies with the page.
          }
        }
      },
    },
    navigateur: () => ({ ok: false, lancee: false, message: 'Support natif indisponible.' }),
    echec: (erreur, voie) => ({
      ok: false,
      lancee: false,
      message:
        voie === 'bureau'
          ? `Échec de la mise à jour ${systeme('bureau')} : ${texteErreur(erreur)}`
          : `Échec du téléchargement de la mise à jour : ${texteErreur(erreur)}`,
    }),
  });
}

export async function installerApkVerifie(
  chemin: string,
  sha256Attendu: string,
): Promise<{ ok: boolean; permissionRequise?: boolean; message: string }> {
  return await appelerHote<{ ok: boolean; permissionRequise?: boolean; message: string }>({
    mobile: {
      methode: 'installVerifiedApk',
      arguments: { path: chemin, expectedSha256: sha256Attendu },
      lire: (r) => {
        const o = objetReponse(r);
        return {
          ok: booleen(o, 'ok'),
          permissionRequise: booleen(o, 'permissionRequired'),
          message: texte(o, 'message') || "Fenêtre d'installation Android ouverte.",
        };
      },
    },
    navigateur: () => ({ ok: false, message: 'Installation directe Android indisponible.' }),
    echec: (erreur) => ({ ok: false, message: texteErreur(erreur) }),
  });
}

/**
 * The platform name the update server knows for this device: the desktop
 * host says which system it runs on ("linux", "windows"); a host too old
 * to say is the Windows one; the mobile host and a plain browser are
 * "android".
 */
export async function lirePlateformeMaj(): Promise<string> {
  if (hoteMobile()) return 'android';
  const bureau = hoteBureau();
  if (!bureau) return 'android';
  try {
    const r = await bureau.invoke('plateforme_maj', {});
    return typeof r === 'string' && r ? r : 'windows';
  } catch {
    return 'windows';
  }
}
