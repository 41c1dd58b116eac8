// The team server on the local Wi-Fi, run by the host: starting and stopping
// it, pushing the club's snapshot and pulling what the phones sent.
import { appelerHote } from './appel';
import { hoteBureau } from './detection';
import { veillerHote, type VeilleHote } from './hors-fil';
import { booleen, liste, lireJsonEnveloppe, nombre, objetReponse, texte } from './reponses';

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
