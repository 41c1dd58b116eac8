// Host services with their browser fallbacks. Apart from the team sharing
// commands, nothing here throws: failures come back as `ok: false` with a
// French message ending with the host's or the browser's own text.
import { base64VersOctets, dossierApplication } from './encodage';
import { hoteBureau, hoteMobile, methodeMobile, texteErreur } from './detection';

export interface ResultatFichier {
  ok: boolean;
  chemin?: string;
  message: string;
}
export interface ResultatSimple {
  ok: boolean;
  message: string;
}
export interface ResultatWhatsApp {
  ok: true;
  url: string;
  message: string;
}
export interface ResultatPagesPdf {
  ok: boolean;
  pages: unknown[];
  message?: string;
}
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
export interface EtatServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: unknown[];
  revision: number;
  [autre: string]: unknown;
}

export const PORT_WIFI_DEFAUT = 47820;
export const DELAI_LIBERATION_URL_MS = 1500;
export const DELAI_AVANT_IMPRESSION_MS = 180;
export const DELAI_RETRAIT_CADRE_MS = 3000;
export const LARGEUR_MAX_RENDU_PDF_PX = 1200;
/** No contact is built in: an empty number lets WhatsApp ask whom to send to. */
export const NUMERO_WHATSAPP_DEFAUT = '';
export const ADRESSE_WHATSAPP = 'https://wa.me/';
const OCTETS_PAR_MIO = 1048576;

export function etatServeurParDefaut(): EtatServeurWifi {
  return {
    actif: false,
    ip: '127.0.0.1',
    port: PORT_WIFI_DEFAUT,
    url_base: '',
    sessions: [],
    revision: 0,
  };
}

function lireJson(texte: unknown): unknown {
  if (typeof texte !== 'string') return texte;
  return JSON.parse(texte) as unknown;
}

function objet(valeur: unknown): Record<string, unknown> {
  return valeur && typeof valeur === 'object' && !Array.isArray(valeur)
    ? (valeur as Record<string, unknown>)
    : {};
}

/** Mobile Wi-Fi calls answer {json: text}; the desktop answers the text itself. */
function jsonMobile(reponse: unknown): unknown {
  const json = objet(reponse).json;
  return typeof json === 'string' ? JSON.parse(json) : reponse;
}

function telechargerDansNavigateur(nom: string, type: string, base64: string): ResultatFichier {
  try {
    const octets = base64VersOctets(base64);
    const blob = new Blob([octets], { type: type || 'application/octet-stream' });
    const adresse = URL.createObjectURL(blob);
    const lien = document.createElement('a');
    lien.href = adresse;
    lien.download = nom;
    lien.style.display = 'none';
    document.body.appendChild(lien);
    lien.click();
    lien.remove();
    setTimeout(() => URL.revokeObjectURL(adresse), DELAI_LIBERATION_URL_MS);
    return { ok: true, chemin: nom, message: `Fichier « ${nom} » téléchargé.` };
  } catch (erreur) {
    return { ok: false, message: `Échec du téléchargement : ${texteErreur(erreur)}` };
  }
}

export async function enregistrerFichierLocal(
  nom: string,
  type: string,
  base64: string,
  ouvrirApres = false,
): Promise<ResultatFichier> {
  const bureau = hoteBureau();
  if (bureau) {
    try {
      const chemin = String(
        await bureau.invoke('enregistrer_fichier_local', {
          dossierApp: dossierApplication,
          nomFichier: nom,
          contenuBase64: base64,
          ouvrirApres,
        }),
      );
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (erreur) {
      return { ok: false, message: `Échec d'enregistrement Windows : ${texteErreur(erreur)}` };
    }
  }
  const mobile = hoteMobile();
  const sauver = mobile && methodeMobile(mobile, 'saveFile');
  if (sauver) {
    try {
      const reponse = objet(
        await sauver({
          filename: nom,
          mimeType: type,
          base64,
          folder: dossierApplication,
          openAfter: ouvrirApres,
        }),
      );
      const chemin = typeof reponse.path === 'string' ? reponse.path : nom;
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (erreur) {
      return { ok: false, message: `Échec d'enregistrement Android : ${texteErreur(erreur)}` };
    }
  }
  return telechargerDansNavigateur(nom, type, base64);
}

function imprimerFenetre(): void {
  try {
    window.print();
  } catch {
    // The browser refused to print; nothing more can be done from the page.
  }
}

/**
 * Prints through the phone's print service when there is one (it takes a
 * PDF, rendered only then by `rendrePdf`), otherwise prints `html` from a
 * hidden frame.
 */
export async function imprimerPdf(
  rendrePdf: () => Promise<string>,
  html: string,
  titre: string,
  orientation: 'portrait' | 'landscape' = 'portrait',
): Promise<ResultatSimple> {
  const mobile = hoteMobile();
  const imprimer = mobile && methodeMobile(mobile, 'printPdf');
  if (imprimer) {
    try {
      const base64 = await rendrePdf();
      await imprimer({ filename: `print-${Date.now()}.pdf`, base64, jobName: titre, orientation });
      const sens = orientation === 'landscape' ? 'Paysage' : 'Portrait';
      return { ok: true, message: `Service d'impression Android ouvert (${sens}).` };
    } catch (erreur) {
      return { ok: false, message: `Impression Android impossible : ${texteErreur(erreur)}` };
    }
  }
  try {
    const cadre = document.createElement('iframe');
    cadre.setAttribute('aria-hidden', 'true');
    cadre.tabIndex = -1;
    Object.assign(cadre.style, {
      position: 'fixed',
      right: '0',
      bottom: '0',
      width: '0',
      height: '0',
      border: '0',
      visibility: 'hidden',
    });
    document.body.appendChild(cadre);
    const doc = cadre.contentDocument ?? cadre.contentWindow?.document ?? null;
    if (!doc) {
      cadre.remove();
      imprimerFenetre();
      return { ok: true, message: "Fenêtre d'impression ouverte." };
    }
    doc.open();
    doc.write(html);
    doc.close();
    setTimeout(() => {
      try {
        cadre.contentWindow?.focus();
        cadre.contentWindow?.print();
      } catch {
        imprimerFenetre();
      }
      setTimeout(() => cadre.remove(), DELAI_RETRAIT_CADRE_MS);
    }, DELAI_AVANT_IMPRESSION_MS);
    return { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." };
  } catch {
    imprimerFenetre();
    return { ok: true, message: "Fenêtre d'impression ouverte." };
  }
}

export function adresseWhatsApp(texte: string, numero: string = NUMERO_WHATSAPP_DEFAUT): string {
  const chiffres = numero.replace(/\D+/g, '') || NUMERO_WHATSAPP_DEFAUT.replace(/\D+/g, '');
  return `${ADRESSE_WHATSAPP}${chiffres}?text=${encodeURIComponent(texte)}`;
}

export async function ouvrirWhatsApp(
  texte: string,
  numero: string = NUMERO_WHATSAPP_DEFAUT,
): Promise<ResultatWhatsApp> {
  const url = adresseWhatsApp(texte, numero);
  const resultat: ResultatWhatsApp = {
    ok: true,
    url,
    message: "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.",
  };
  const bureau = hoteBureau();
  if (bureau) {
    try {
      await bureau.invoke('ouvrir_url_externe', { url });
      return resultat;
    } catch {
      // Falls through to the next way of opening the link.
    }
  }
  const mobile = hoteMobile();
  const ouvrir = mobile && methodeMobile(mobile, 'openWhatsApp');
  if (ouvrir) {
    try {
      await ouvrir({ url });
      return resultat;
    } catch {
      // Falls through to a browser window.
    }
  }
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // A blocked pop-up leaves the address in the result for the caller to show.
  }
  return resultat;
}

/** Opens an address through the host (its allow-list decides), else a new window. */
export async function ouvrirUrlExterne(url: string): Promise<ResultatSimple> {
  const bureau = hoteBureau();
  if (bureau) {
    try {
      await bureau.invoke('ouvrir_url_externe', { url });
      return { ok: true, message: 'Lien ouvert.' };
    } catch (erreur) {
      return { ok: false, message: `Ouverture du lien impossible : ${texteErreur(erreur)}` };
    }
  }
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
    return { ok: true, message: 'Lien ouvert.' };
  } catch (erreur) {
    return { ok: false, message: `Ouverture du lien impossible : ${texteErreur(erreur)}` };
  }
}

export function renduPdfNatifDisponible(): boolean {
  const mobile = hoteMobile();
  return Boolean(mobile && methodeMobile(mobile, 'renderPdfPages'));
}

export async function rendrePagesPdf(
  base64: string,
  largeurMax = LARGEUR_MAX_RENDU_PDF_PX,
): Promise<ResultatPagesPdf> {
  const mobile = hoteMobile();
  const rendre = mobile && methodeMobile(mobile, 'renderPdfPages');
  if (!rendre)
    return { ok: false, pages: [], message: 'Rendu PDF natif indisponible hors Android.' };
  try {
    const pages = objet(await rendre({ base64, maxWidth: largeurMax })).pages;
    const liste = Array.isArray(pages) ? pages : [];
    return { ok: liste.length > 0, pages: liste };
  } catch (erreur) {
    return { ok: false, pages: [], message: `Échec rendu PDF natif : ${texteErreur(erreur)}` };
  }
}

export async function partagerFichier(
  nom: string,
  type: string,
  base64: string,
  titre = '',
): Promise<ResultatSimple> {
  const mobile = hoteMobile();
  const partager = mobile && methodeMobile(mobile, 'shareFile');
  if (partager) {
    try {
      await partager({
        filename: nom,
        mimeType: type,
        base64,
        title: titre || nom,
        folder: dossierApplication,
      });
      return { ok: true, message: 'Fenêtre de partage Android ouverte.' };
    } catch (erreur) {
      return { ok: false, message: `Partage Android impossible : ${texteErreur(erreur)}` };
    }
  }
  const sauve = await enregistrerFichierLocal(nom, type, base64, false);
  if (!sauve.ok) return { ok: false, message: sauve.message };
  return { ok: true, message: `Fichier prêt à partager : ${sauve.chemin || nom}` };
}

function normaliserEtat(valeur: unknown): EtatServeurWifi {
  return { ...etatServeurParDefaut(), ...objet(valeur) } as EtatServeurWifi;
}

function origineDeLaPage(): string {
  try {
    return window.location.origin;
  } catch {
    return '';
  }
}

export async function demarrerServeurWifi(
  snapshotJson: string,
  port = PORT_WIFI_DEFAUT,
): Promise<EtatServeurWifi> {
  const bureau = hoteBureau();
  if (bureau)
    return normaliserEtat(
      lireJson(await bureau.invoke('demarrer_serveur_wifi', { port, snapshotJson })),
    );
  const mobile = hoteMobile();
  const demarrer = mobile && methodeMobile(mobile, 'startWifiServer');
  if (demarrer) return normaliserEtat(jsonMobile(await demarrer({ port, snapshotJson })));
  return { ...etatServeurParDefaut(), url_base: origineDeLaPage() };
}

export async function arreterServeurWifi(): Promise<unknown> {
  const bureau = hoteBureau();
  if (bureau) {
    await bureau.invoke('arreter_serveur_wifi', {});
    return { ok: true };
  }
  const mobile = hoteMobile();
  const arreter = mobile && methodeMobile(mobile, 'stopWifiServer');
  if (arreter) return await arreter();
  return { ok: true };
}

export async function lireEtatServeurWifi(): Promise<EtatServeurWifi> {
  try {
    const bureau = hoteBureau();
    if (bureau) return normaliserEtat(lireJson(await bureau.invoke('etat_serveur_wifi', {})));
    const mobile = hoteMobile();
    const lire = mobile && methodeMobile(mobile, 'wifiServerStatus');
    if (lire) return normaliserEtat(jsonMobile(await lire()));
  } catch {
    // An unreadable status is the stopped server.
  }
  return etatServeurParDefaut();
}

export async function majSnapshotWifi(
  snapshotJson: string,
): Promise<{ ok: boolean; revision: number }> {
  const bureau = hoteBureau();
  if (bureau) {
    return objet(lireJson(await bureau.invoke('maj_snapshot_wifi', { snapshotJson }))) as {
      ok: boolean;
      revision: number;
    };
  }
  const mobile = hoteMobile();
  const maj = mobile && methodeMobile(mobile, 'updateWifiSnapshot');
  if (maj)
    return objet(jsonMobile(await maj({ snapshotJson }))) as { ok: boolean; revision: number };
  return { ok: false, revision: 0 };
}

export interface MutationsTirees {
  mutations: unknown[];
  sessions: unknown[];
  revision: number;
  comptes_maj?: unknown[];
  invitations_maj?: unknown[];
  [autre: string]: unknown;
}

export async function tirerMutationsWifi(): Promise<MutationsTirees> {
  const vide: MutationsTirees = { mutations: [], sessions: [], revision: 0 };
  const bureau = hoteBureau();
  if (bureau)
    return { ...vide, ...objet(lireJson(await bureau.invoke('tirer_mutations_wifi', {}))) };
  const mobile = hoteMobile();
  const tirer = mobile && methodeMobile(mobile, 'pullWifiMutations');
  if (tirer) return { ...vide, ...objet(jsonMobile(await tirer())) };
  return vide;
}

export async function revoquerSessionWifi(token: string): Promise<unknown> {
  const bureau = hoteBureau();
  if (bureau) {
    await bureau.invoke('revoquer_session_wifi', { token });
    return { ok: true };
  }
  const mobile = hoteMobile();
  const revoquer = mobile && methodeMobile(mobile, 'revokeWifiSession');
  if (revoquer) return await revoquer({ token });
  return { ok: true };
}

function normaliserManifeste(valeur: unknown): ReponseManifeste {
  const o = objet(valeur);
  return {
    status: typeof o.status === 'number' ? o.status : 0,
    body: typeof o.body === 'string' ? o.body : '',
    error: typeof o.error === 'string' ? o.error : '',
  };
}

export async function lireManifesteMaj(url: string): Promise<ReponseManifeste | null> {
  const mobile = hoteMobile();
  const lireMobile = mobile && methodeMobile(mobile, 'getUpdateManifest');
  const bureau = hoteBureau();
  try {
    if (lireMobile) return normaliserManifeste(await lireMobile({ url }));
    if (bureau)
      return normaliserManifeste(
        lireJson(await bureau.invoke('verifier_manifeste_maj_http', { url })),
      );
  } catch (erreur) {
    return { status: 0, body: '', error: texteErreur(erreur) };
  }
  return null;
}

function arrondi2(n: number): number {
  return Math.round(n * 100) / 100;
}

export async function telechargerEtInstallerMaj(demande: {
  url: string;
  nomFichier: string;
  sha256Attendu: string;
  onProgression?: (p: ProgressionMaj) => void;
}): Promise<ResultatMaj> {
  const { url, nomFichier, sha256Attendu, onProgression } = demande;
  const mobile = hoteMobile();
  const installer = mobile && methodeMobile(mobile, 'downloadAndInstallUpdate');
  if (mobile && installer) {
    let ecouteur: { remove(): Promise<void> | void } | null = null;
    try {
      if (typeof mobile.addListener === 'function' && onProgression) {
        ecouteur = await mobile.addListener('updateProgress', (donnees) => {
          const d = objet(donnees);
          const pct = Number(d.pct);
          onProgression({
            pourcentage: Math.min(100, Math.max(0, Number.isFinite(pct) ? pct : 0)),
            recuMio: arrondi2((Number(d.receivedBytes) || 0) / OCTETS_PAR_MIO),
            totalMio: arrondi2((Number(d.totalBytes) || 0) / OCTETS_PAR_MIO),
          });
        });
      }
      const r = objet(
        await installer({ url, filename: nomFichier, expectedSha256: sha256Attendu }),
      );
      const permissionRequise = r.permissionRequired === true;
      const messageDefaut = permissionRequise
        ? "Autorisez l'installation depuis cette source sur votre téléphone, puis appuyez sur Lancer l'installation maintenant."
        : "La fenêtre d'installation Android est ouverte : vos données sont conservées.";
      return {
        ok: r.ok === true,
        lancee: r.launched === true,
        permissionRequise,
        chemin: typeof r.path === 'string' ? r.path : undefined,
        message: typeof r.message === 'string' && r.message ? r.message : messageDefaut,
      };
    } catch (erreur) {
      return {
        ok: false,
        lancee: false,
        message: `Échec du téléchargement de la mise à jour : ${texteErreur(erreur)}`,
      };
    } finally {
      try {
        await ecouteur?.remove();
      } catch {
        // A listener that cannot be removed dies with the page.
      }
    }
  }
  const bureau = hoteBureau();
  if (bureau) {
    try {
      onProgression?.({ pourcentage: 20, recuMio: 0, totalMio: 0 });
      const brut = await bureau.invoke('telecharger_et_lancer_maj_exe', {
        url,
        nomFichier,
        sha256Attendu,
      });
      onProgression?.({ pourcentage: 100, recuMio: 0, totalMio: 0 });
      const r = objet(lireJson(brut));
      return {
        ok: r.ok === true,
        lancee: r.ok === true,
        chemin: typeof r.path === 'string' ? r.path : undefined,
        message:
          typeof r.message === 'string' && r.message
            ? r.message
            : 'Installeur Windows vérifié et lancé. Vos données locales sont conservées.',
      };
    } catch (erreur) {
      return {
        ok: false,
        lancee: false,
        message: `Échec de la mise à jour Windows : ${texteErreur(erreur)}`,
      };
    }
  }
  return { ok: false, lancee: false, message: 'Support natif indisponible.' };
}

export async function installerApkVerifie(
  chemin: string,
  sha256Attendu: string,
): Promise<{ ok: boolean; permissionRequise?: boolean; message: string }> {
  const mobile = hoteMobile();
  const installer = mobile && methodeMobile(mobile, 'installVerifiedApk');
  if (!installer) return { ok: false, message: 'Installation directe Android indisponible.' };
  try {
    const r = objet(await installer({ path: chemin, expectedSha256: sha256Attendu }));
    return {
      ok: r.ok === true,
      permissionRequise: r.permissionRequired === true,
      message:
        typeof r.message === 'string' && r.message
          ? r.message
          : "Fenêtre d'installation Android ouverte.",
    };
  } catch (erreur) {
    return { ok: false, message: texteErreur(erreur) };
  }
}

/**
 * Subscribes to the mobile host's hardware Back key; returns the unsubscribe
 * function, or null when no mobile host offers it.
 */
export function ecouterBoutonRetourMobile(rappel: () => void): (() => void) | null {
  if (!hoteMobile()) return null;
  const runtime = (window as unknown as { Capacitor?: { Plugins?: Record<string, unknown> } })
    .Capacitor;
  const app = runtime?.Plugins?.App as
    | {
        addListener?: (
          e: string,
          r: () => void,
        ) => Promise<{ remove(): unknown }> | { remove(): unknown };
      }
    | undefined;
  if (!app || typeof app.addListener !== 'function') return null;
  let retire = false;
  let poignee: { remove(): unknown } | null = null;
  void Promise.resolve(app.addListener('backButton', rappel))
    .then((p) => {
      poignee = p;
      if (retire) void Promise.resolve(p.remove());
    })
    .catch(() => undefined);
  return () => {
    retire = true;
    if (poignee) void Promise.resolve(poignee.remove()).catch(() => undefined);
  };
}
