// Host services with their browser fallbacks, each one a climb of the same
// ladder (appel.ts) with its answers checked (reponses.ts). Apart from the
// team sharing commands, nothing here throws: failures come back as
// `ok: false` with a French message ending with the host's or the browser's
// own text.
import { appelerHote, mobileOffre, type VoieHote } from './appel';
import { hoteBureau, hoteMobile, texteErreur } from './detection';
import { veillerHote, type VeilleHote } from './hors-fil';
import { base64VersOctets, dossierApplication, octetsVersBase64 } from './encodage';
import {
  booleen,
  estObjet,
  liste,
  lireJsonEnveloppe,
  nombre,
  objetReponse,
  texte,
  texteNonVide,
  texteOptionnel,
} from './reponses';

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
  ok: boolean;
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

/**
 * A file's content: Base64 text, or a Blob (a large download), whose bytes
 * stay with the browser until a host that needs them as Base64 asks.
 */
export type ContenuFichier = string | Blob;

async function contenuBase64(contenu: ContenuFichier): Promise<string> {
  if (typeof contenu === 'string') return contenu;
  return octetsVersBase64(new Uint8Array(await contenu.arrayBuffer()));
}

function telechargerDansNavigateur(
  nom: string,
  type: string,
  contenu: ContenuFichier,
): ResultatFichier {
  try {
    // A Blob is downloaded as it is: its bytes never come into the page.
    const blob =
      typeof contenu === 'string'
        ? new Blob([base64VersOctets(contenu)], { type: type || 'application/octet-stream' })
        : contenu;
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

/**
 * The host's system in messages. The desktop host's page runs on the host's
 * own machine, so the engine's system is the host's.
 */
function systeme(voie: VoieHote): string {
  if (voie !== 'bureau') return 'Android';
  const agent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  return /Linux/i.test(agent) && !/Android/i.test(agent) ? 'Linux' : 'Windows';
}

/** The folder of a saved file, as the host wrote its path. */
function dossierDe(chemin: string): string {
  const i = Math.max(chemin.lastIndexOf('/'), chemin.lastIndexOf('\\'));
  return i > 0 ? chemin.slice(0, i) : chemin;
}

export function messageLecteurAbsent(chemin: string): string {
  return `Fichier enregistré dans : ${chemin}. Aucun programme de cet ordinateur n'a pu l'ouvrir : ouvrez-le depuis le dossier ${dossierDe(chemin)}.`;
}

/** Opens a file the desktop host saved, with the computer's usual program. */
async function ouvrirFichierBureau(chemin: string): Promise<ResultatSimple> {
  return await appelerHote<ResultatSimple>({
    bureau: {
      commande: 'ouvrir_fichier_local',
      arguments: { chemin },
      lire: () => ({ ok: true, message: '' }),
    },
    navigateur: () => ({ ok: false, message: '' }),
    echec: (erreur) => ({ ok: false, message: texteErreur(erreur) }),
  });
}

/**
 * Opens, in the computer's file manager, the folder of a file the desktop
 * host saved. Elsewhere there is no folder to show: the result says so
 * with an empty message.
 */
export async function ouvrirDossierLocal(chemin: string): Promise<ResultatSimple> {
  return await appelerHote<ResultatSimple>({
    bureau: {
      commande: 'ouvrir_dossier_local',
      arguments: { chemin },
      lire: () => ({ ok: true, message: '' }),
    },
    navigateur: () => ({ ok: false, message: '' }),
    echec: (erreur) => ({ ok: false, message: texteErreur(erreur) }),
  });
}

export async function enregistrerFichierLocal(
  nom: string,
  type: string,
  contenu: ContenuFichier,
  ouvrirApres = false,
): Promise<ResultatFichier> {
  const enregistre = (chemin: string): ResultatFichier => ({
    ok: true,
    chemin,
    message: `Fichier enregistré dans : ${chemin}`,
  });
  return await appelerHote<ResultatFichier>({
    bureau: {
      commande: 'enregistrer_fichier_local',
      // The desktop host saves, then opens in a second call whose failure
      // (no reader for the file) the user hears of; the file stays saved.
      arguments: async () => ({
        dossierApp: dossierApplication,
        nomFichier: nom,
        contenuBase64: await contenuBase64(contenu),
        ouvrirApres: false,
      }),
      lire: (r) => enregistre(texteNonVide(r, 'chemin du fichier')),
      autour: async (appel) => {
        const r = await appel();
        if (!ouvrirApres || !r.ok || !r.chemin) return r;
        const ouvert = await ouvrirFichierBureau(r.chemin);
        return ouvert.ok ? r : { ...r, message: messageLecteurAbsent(r.chemin) };
      },
    },
    mobile: {
      methode: 'saveFile',
      arguments: async () => ({
        filename: nom,
        mimeType: type,
        base64: await contenuBase64(contenu),
        folder: dossierApplication,
        openAfter: ouvrirApres,
      }),
      lire: (r) => enregistre(texteOptionnel(objetReponse(r), 'path') ?? nom),
    },
    navigateur: () => telechargerDansNavigateur(nom, type, contenu),
    echec: (erreur, voie) => ({
      ok: false,
      message: `Échec d'enregistrement ${systeme(voie)} : ${texteErreur(erreur)}`,
    }),
  });
}

function imprimerFenetre(): void {
  try {
    window.print();
  } catch {
    // The browser refused to print; nothing more can be done from the page.
  }
}

function imprimerDansCadre(html: string): ResultatSimple {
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
  const sens = orientation === 'landscape' ? 'Paysage' : 'Portrait';
  return await appelerHote<ResultatSimple>({
    mobile: {
      methode: 'printPdf',
      arguments: async () => ({
        filename: `print-${Date.now()}.pdf`,
        base64: await rendrePdf(),
        jobName: titre,
        orientation,
      }),
      lire: () => ({ ok: true, message: `Service d'impression Android ouvert (${sens}).` }),
    },
    navigateur: () => imprimerDansCadre(html),
    echec: (erreur) => ({
      ok: false,
      message: `Impression Android impossible : ${texteErreur(erreur)}`,
    }),
  });
}

export function adresseWhatsApp(texte: string, numero: string = NUMERO_WHATSAPP_DEFAUT): string {
  const chiffres = numero.replace(/\D+/g, '') || NUMERO_WHATSAPP_DEFAUT.replace(/\D+/g, '');
  return `${ADRESSE_WHATSAPP}${chiffres}?text=${encodeURIComponent(texte)}`;
}

export const MESSAGE_WHATSAPP_INJOIGNABLE =
  "WhatsApp n'a pas pu s'ouvrir : ni WhatsApp ni un navigateur n'a accepté le lien sur cet ordinateur.";

/** A new browser window on the address; false when the page may not open one. */
function ouvrirFenetreNavigateur(url: string): boolean {
  try {
    // With "noopener" the call answers null even when the window opened, so
    // the handle is taken first and cut from this page right after.
    const fenetre = window.open(url, '_blank');
    if (!fenetre) return false;
    fenetre.opener = null;
    return true;
  } catch {
    return false;
  }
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
  return await appelerHote<ResultatWhatsApp>({
    bureau: { commande: 'ouvrir_url_externe', arguments: { url }, lire: () => resultat },
    mobile: { methode: 'openWhatsApp', arguments: { url }, lire: () => resultat },
    navigateur: () => {
      try {
        window.open(url, '_blank', 'noopener,noreferrer');
      } catch {
        // A blocked pop-up leaves the address in the result for the caller to show.
      }
      return resultat;
    },
    // A host whose opener failed leaves the browser's own window. Its raw
    // reason (often an English multi-line report) goes to the console only.
    echec: (erreur, voie) => {
      console.warn(`Ouverture de WhatsApp par l'hôte (${voie}) impossible :`, texteErreur(erreur));
      return ouvrirFenetreNavigateur(url) || voie !== 'bureau'
        ? resultat
        : { ok: false, url, message: MESSAGE_WHATSAPP_INJOIGNABLE };
    },
  });
}

/** Opens an address through the host (its allow-list decides), else a new window. */
export async function ouvrirUrlExterne(url: string): Promise<ResultatSimple> {
  const ouvert: ResultatSimple = { ok: true, message: 'Lien ouvert.' };
  const refus = (erreur: unknown): ResultatSimple => ({
    ok: false,
    message: `Ouverture du lien impossible : ${texteErreur(erreur)}`,
  });
  return await appelerHote<ResultatSimple>({
    bureau: { commande: 'ouvrir_url_externe', arguments: { url }, lire: () => ouvert },
    navigateur: () => {
      try {
        window.open(url, '_blank', 'noopener,noreferrer');
        return ouvert;
      } catch (erreur) {
        return refus(erreur);
      }
    },
    echec: refus,
  });
}

export function renduPdfNatifDisponible(): boolean {
  return mobileOffre('renderPdfPages');
}

export async function rendrePagesPdf(
  base64: string,
  largeurMax = LARGEUR_MAX_RENDU_PDF_PX,
): Promise<ResultatPagesPdf> {
  return await appelerHote<ResultatPagesPdf>({
    mobile: {
      methode: 'renderPdfPages',
      arguments: { base64, maxWidth: largeurMax },
      lire: (r) => {
        const pages = liste(objetReponse(r), 'pages');
        return { ok: pages.length > 0, pages };
      },
    },
    navigateur: () => ({
      ok: false,
      pages: [],
      message: 'Rendu PDF natif indisponible hors Android.',
    }),
    echec: (erreur) => ({
      ok: false,
      pages: [],
      message: `Échec rendu PDF natif : ${texteErreur(erreur)}`,
    }),
  });
}

export async function partagerFichier(
  nom: string,
  type: string,
  base64: string,
  titre = '',
): Promise<ResultatSimple> {
  return await appelerHote<ResultatSimple>({
    mobile: {
      methode: 'shareFile',
      arguments: {
        filename: nom,
        mimeType: type,
        base64,
        title: titre || nom,
        folder: dossierApplication,
      },
      lire: () => ({ ok: true, message: 'Fenêtre de partage Android ouverte.' }),
    },
    navigateur: async () => {
      const sauve = await enregistrerFichierLocal(nom, type, base64, false);
      if (!sauve.ok) return { ok: false, message: sauve.message };
      return { ok: true, message: `Fichier prêt à partager : ${sauve.chemin || nom}` };
    },
    echec: (erreur) => ({
      ok: false,
      message: `Partage Android impossible : ${texteErreur(erreur)}`,
    }),
  });
}

/** A server status: missing members take the stopped server's values. */
function lireEtat(reponse: unknown): EtatServeurWifi {
  const o = objetReponse(lireJsonEnveloppe(reponse));
  const defaut = etatServeurParDefaut();
  return {
    ...o,
    actif: booleen(o, 'actif', defaut.actif),
    ip: texte(o, 'ip', defaut.ip),
    port: nombre(o, 'port', defaut.port),
    url_base: texte(o, 'url_base', defaut.url_base),
    sessions: liste(o, 'sessions'),
    revision: nombre(o, 'revision', defaut.revision),
  };
}

/** Stopping and revoking answer nothing the page needs; the mobile host's answer is passed on. */
function reponseBrute(reponse: unknown): unknown {
  return reponse ?? { ok: true };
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
  return await appelerHote<EtatServeurWifi>({
    bureau: {
      commande: 'demarrer_serveur_wifi',
      arguments: { port, snapshotJson },
      lire: lireEtat,
    },
    mobile: { methode: 'startWifiServer', arguments: { port, snapshotJson }, lire: lireEtat },
    navigateur: () => ({ ...etatServeurParDefaut(), url_base: origineDeLaPage() }),
  });
}

export async function arreterServeurWifi(): Promise<unknown> {
  return await appelerHote<unknown>({
    bureau: { commande: 'arreter_serveur_wifi', lire: () => ({ ok: true }) },
    mobile: { methode: 'stopWifiServer', lire: reponseBrute },
    navigateur: () => ({ ok: true }),
  });
}

export async function lireEtatServeurWifi(): Promise<EtatServeurWifi> {
  return await appelerHote<EtatServeurWifi>({
    bureau: { commande: 'etat_serveur_wifi', lire: lireEtat },
    mobile: { methode: 'wifiServerStatus', lire: lireEtat },
    navigateur: etatServeurParDefaut,
    // An unreadable status is the stopped server.
    echec: etatServeurParDefaut,
  });
}

export async function majSnapshotWifi(
  snapshotJson: string,
): Promise<{ ok: boolean; revision: number }> {
  const lire = (r: unknown) => {
    const o = objetReponse(lireJsonEnveloppe(r));
    return { ok: booleen(o, 'ok'), revision: nombre(o, 'revision') };
  };
  return await appelerHote({
    bureau: { commande: 'maj_snapshot_wifi', arguments: { snapshotJson }, lire },
    mobile: { methode: 'updateWifiSnapshot', arguments: { snapshotJson }, lire },
    navigateur: () => ({ ok: false, revision: 0 }),
  });
}

/**
 * Partial push (records changed since the push that gave the base
 * revision). Refused by the host when that base is not its last push; a
 * host without the command refuses too: the caller then pushes it all.
 */
export async function majSnapshotDeltaWifi(
  deltaJson: string,
): Promise<{ ok: boolean; revision: number }> {
  const lire = (r: unknown) => {
    const o = objetReponse(lireJsonEnveloppe(r));
    return { ok: booleen(o, 'ok'), revision: nombre(o, 'revision') };
  };
  return await appelerHote({
    bureau: { commande: 'maj_snapshot_delta_wifi', arguments: { deltaJson }, lire },
    mobile: { methode: 'updateWifiSnapshotDelta', arguments: { deltaJson }, lire },
    navigateur: () => {
      throw new Error('Envoi partiel non pris en charge par cet hôte.');
    },
  });
}

export interface MutationsTirees {
  mutations: unknown[];
  sessions: unknown[];
  revision: number;
  comptes_maj?: unknown[];
  invitations_maj?: unknown[];
  [autre: string]: unknown;
}

/** Accounts and invitations come only when they changed (else null). */
function listeSiPresente(o: Record<string, unknown>, cle: string): unknown[] | undefined {
  return o[cle] === undefined || o[cle] === null ? undefined : liste(o, cle);
}

function lireMutations(reponse: unknown): MutationsTirees {
  const o = objetReponse(lireJsonEnveloppe(reponse));
  const tirees: MutationsTirees = {
    ...o,
    mutations: liste(o, 'mutations'),
    sessions: liste(o, 'sessions'),
    revision: nombre(o, 'revision'),
  };
  const comptes = listeSiPresente(o, 'comptes_maj');
  const invitations = listeSiPresente(o, 'invitations_maj');
  if (comptes) tirees.comptes_maj = comptes;
  else delete tirees.comptes_maj;
  if (invitations) tirees.invitations_maj = invitations;
  else delete tirees.invitations_maj;
  return tirees;
}

export async function tirerMutationsWifi(): Promise<MutationsTirees> {
  return await appelerHote<MutationsTirees>({
    bureau: { commande: 'tirer_mutations_wifi', lire: lireMutations, horsFil: true },
    mobile: { methode: 'pullWifiMutations', lire: lireMutations },
    navigateur: () => ({ mutations: [], sessions: [], revision: 0 }),
  });
}

/**
 * Tells the host that the page's inbox now holds the pulled entries with
 * these numbers (their `seq`), and the account and invitation lists when
 * the pull carried them, so it may forget them; until then every pull shows
 * them again. Numbers it no longer holds are ignored by the host. A mobile
 * host without the method removes entries when it hands them over, and a
 * plain browser has no queue: both answer at once.
 */
export async function acquitterMutationsWifi(
  numeros: readonly number[],
  listes: { comptes?: boolean; invitations?: boolean } = {},
): Promise<void> {
  const comptes = listes.comptes === true;
  const invitations = listes.invitations === true;
  if (numeros.length === 0 && !comptes && !invitations) return;
  const a = { numeros: [...numeros], comptes, invitations };
  await appelerHote<null>({
    bureau: { commande: 'acquitter_mutations_wifi', arguments: a, lire: () => null },
    mobile: { methode: 'ackWifiMutations', arguments: a, lire: () => null },
    navigateur: () => null,
  });
}

/**
 * Pulls every `periodeMs` from a worker and gives `rappel` each batch that
 * differs from the last one given: an idle server costs the page nothing.
 * Null when the host cannot be watched that way (then the caller pulls by
 * itself); `panne` when the watch stops working.
 */
export function veillerMutationsWifi(
  periodeMs: number,
  rappel: (tirees: MutationsTirees) => void,
  panne: () => void,
): VeilleHote | null {
  const hote = hoteBureau();
  if (!hote) return null;
  return veillerHote(
    hote,
    'tirer_mutations_wifi',
    periodeMs,
    (resultat) => {
      let tirees: MutationsTirees;
      try {
        tirees = lireMutations(resultat);
      } catch {
        return;
      }
      rappel(tirees);
    },
    panne,
  );
}

export async function revoquerSessionWifi(token: string): Promise<unknown> {
  return await appelerHote<unknown>({
    bureau: { commande: 'revoquer_session_wifi', arguments: { token }, lire: () => ({ ok: true }) },
    mobile: { methode: 'revokeWifiSession', arguments: { token }, lire: reponseBrute },
    navigateur: () => ({ ok: true }),
  });
}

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

type PoigneeEcoute = { remove(): unknown };

function estPoignee(valeur: unknown): valeur is PoigneeEcoute {
  return estObjet(valeur) && typeof valeur.remove === 'function';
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
 * Subscribes to the mobile host's hardware Back key; returns the unsubscribe
 * function, or null when no mobile host offers it.
 */
export function ecouterBoutonRetourMobile(rappel: () => void): (() => void) | null {
  if (!hoteMobile()) return null;
  const runtime: unknown = Reflect.get(window, 'Capacitor');
  const plugins = estObjet(runtime) ? runtime.Plugins : undefined;
  const app = estObjet(plugins) ? plugins.App : undefined;
  const ajouter = estObjet(app) ? app.addListener : undefined;
  if (typeof ajouter !== 'function') return null;
  let retire = false;
  let poignee: PoigneeEcoute | null = null;
  void Promise.resolve(ajouter.call(app, 'backButton', rappel) as unknown)
    .then((p) => {
      if (!estPoignee(p)) return;
      poignee = p;
      if (retire) void Promise.resolve(p.remove());
    })
    .catch(() => undefined);
  return () => {
    retire = true;
    if (poignee) void Promise.resolve(poignee.remove()).catch(() => undefined);
  };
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
