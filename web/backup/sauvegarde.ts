// Export and restore of the whole club as one encrypted file, and the plain
// copy kept in the database just before an update is installed.
import { enregistrerFichierLocal, octetsVersBase64 } from '../bridge';
import {
  ajouterJournal,
  ecrireMeta,
  lireComptes,
  lireStructureStockee,
  restaurerSauvegarde,
  type BaseKalvor,
  type Fiche,
} from '../core';
import { version as versionApplication } from '../../package.json';
import { construireContenuSauvegarde, IDENTIFIANT_PAQUET, lireTables } from './contenu-sauvegarde';
import {
  chiffrerEnOctets,
  dechiffrerSauvegarde,
  fichierEnveloppe,
  ErreurSauvegarde,
  lireEnveloppe,
  messageSauvegardeTropGrosse,
  type FichierSauvegarde,
  MESSAGE_PHRASE_COURTE,
  MESSAGE_RESTAURATION_ECHEC,
  nomFichierSauvegarde,
  phraseAssezLongue,
  subtleAes,
  verifierTailleSauvegarde,
} from './chiffrement';

export const CLE_SAUVEGARDE_PREVENTIVE = 'sauvegarde_preventive_avant_maj';
export const MESSAGE_ECHEC_EXPORT = 'Échec de la sauvegarde.';
export const MESSAGE_RESTAURATION_EN_COURS = 'Une restauration est déjà en cours…';

/** Outcome of a dialog action: `fermer` tells whether the dialog closes. */
export interface ResultatSauvegarde {
  ok: boolean;
  message: string;
  fermer: boolean;
  chemin?: string;
}

export interface ResultatRestaurationFichier extends ResultatSauvegarde {
  tables?: number;
  fiches?: number;
  /** The identity carried by the file, to lay over the defaults. */
  structure?: Record<string, unknown>;
}

/** An Error's own message, else the operation's own words for the user. */
function messageOuDefaut(erreur: unknown, defaut: string): string {
  return erreur instanceof Error && erreur.message ? erreur.message : defaut;
}

export interface OptionsExport {
  maintenant?: Date;
  iterations?: number;
  base?: BaseKalvor;
}

/** Builds, encrypts and saves the backup file through the host, without opening it. */
export async function exporterSauvegarde(
  phrase: string,
  structure: Record<string, unknown>,
  options: OptionsExport = {},
): Promise<ResultatSauvegarde> {
  if (!phraseAssezLongue(phrase))
    return { ok: false, fermer: false, message: MESSAGE_PHRASE_COURTE };
  const maintenant = options.maintenant ?? new Date();
  let base64: string;
  try {
    subtleAes();
    const contenu = await construireContenuSauvegarde(structure, maintenant, options.base);
    const enveloppe = await chiffrerEnOctets(contenu, phrase, options.iterations);
    const fichier = fichierEnveloppe(enveloppe);
    // A file the restore refuses would be a backup no one can ever use.
    if (verifierTailleSauvegarde(fichier.length)) {
      return { ok: false, fermer: false, message: messageSauvegardeTropGrosse(fichier.length) };
    }
    base64 = octetsVersBase64(fichier);
  } catch (erreur) {
    return { ok: false, fermer: false, message: messageOuDefaut(erreur, MESSAGE_ECHEC_EXPORT) };
  }
  const enregistre = await enregistrerFichierLocal(
    nomFichierSauvegarde(maintenant.getTime()),
    'application/json',
    base64,
    false,
  );
  if (!enregistre.ok) return { ok: false, fermer: true, message: enregistre.message };
  return {
    ok: true,
    fermer: true,
    message: `Sauvegarde chiffrée AES-256-GCM créée. ${enregistre.message}`,
    chemin: enregistre.chemin,
  };
}

let restaurationEnCours = false;

/**
 * Decrypts a backup file (its bytes or its text) and replaces the store's
 * module tables and identity with it in one transaction. Until the content is fully decrypted
 * and parsed nothing is touched; a store error rolls the whole restore back.
 */
export async function restaurerDepuisFichier(
  fichier: FichierSauvegarde,
  phrase: string,
  utilisateur: string = 'proprietaire',
  base?: BaseKalvor,
): Promise<ResultatRestaurationFichier> {
  if (!phraseAssezLongue(phrase))
    return { ok: false, fermer: false, message: MESSAGE_PHRASE_COURTE };
  if (restaurationEnCours)
    return { ok: false, fermer: false, message: MESSAGE_RESTAURATION_EN_COURS };
  restaurationEnCours = true;
  try {
    subtleAes();
    const enveloppe = lireEnveloppe(fichier);
    const contenu = await dechiffrerSauvegarde(enveloppe, phrase);
    const r = await restaurerSauvegarde(contenu, utilisateur || 'proprietaire', base);
    return {
      ok: true,
      fermer: true,
      message: `Sauvegarde restaurée : ${r.tablesRestaurees} module(s), ${r.lignesRestaurees} fiche(s).`,
      tables: r.tablesRestaurees,
      fiches: r.lignesRestaurees,
      ...(r.structure ? { structure: r.structure } : {}),
    };
  } catch (erreur) {
    // Only the messages written for the user (size, missing AES) pass; the rest is the one message.
    const message =
      erreur instanceof ErreurSauvegarde ? erreur.message : MESSAGE_RESTAURATION_ECHEC;
    return { ok: false, fermer: false, message };
  } finally {
    restaurationEnCours = false;
  }
}

export interface SauvegardePreventive {
  cree_le_utc: string;
  version_avant_maj: string;
  identifiant_paquet: string;
  total_fiches: number;
  structure: unknown;
  comptes_nb: number;
  tables: Record<string, Fiche[]>;
}

export interface ResultatPreventive {
  ok: boolean;
  message: string;
  chemin?: string;
  totalFiches?: number;
  horodatageIso?: string;
}

export interface OptionsPreventive {
  utilisateur?: string;
  versionAvantMaj?: string;
  maintenant?: Date;
  base?: BaseKalvor;
}

/**
 * Stores a plain copy of every module record, the identity and the account
 * count in the database, replacing the previous one, and journals it. Called
 * by the update flow before it downloads a new version.
 */
export async function sauvegardePreventive(
  options: OptionsPreventive = {},
): Promise<ResultatPreventive> {
  const base = options.base;
  const utilisateur = options.utilisateur || 'proprietaire';
  const version = options.versionAvantMaj ?? versionApplication;
  const horodatageIso = (options.maintenant ?? new Date()).toISOString();
  try {
    const tables = await lireTables(base);
    const totalFiches = Object.values(tables).reduce((n, f) => n + f.length, 0);
    const copie: SauvegardePreventive = {
      cree_le_utc: horodatageIso,
      version_avant_maj: version,
      identifiant_paquet: IDENTIFIANT_PAQUET,
      total_fiches: totalFiches,
      structure: (await lireStructureStockee(base)) ?? null,
      comptes_nb: (await lireComptes(base)).length,
      tables,
    };
    await ecrireMeta(CLE_SAUVEGARDE_PREVENTIVE, copie, base);
    await ajouterJournal(
      utilisateur,
      'SAUVEGARDE_PREVENTIVE_MAJ',
      version,
      `${totalFiches} fiche(s) protégées`,
      base,
    );
    return {
      ok: true,
      message: `Sauvegarde préventive enregistrée : ${totalFiches} fiche(s) protégées.`,
      totalFiches,
      horodatageIso,
    };
  } catch (erreur) {
    return {
      ok: false,
      message: `Sauvegarde préventive impossible : ${messageOuDefaut(erreur, 'erreur inconnue')}.`,
    };
  }
}

export { construireContenuSauvegarde, IDENTIFIANT_PAQUET };
