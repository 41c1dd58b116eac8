// Collaborators' changes pulled from the LAN server. The server keeps each
// change queued until the page acknowledges it, and the page acknowledges
// only what this inbox already holds: a batch is stored here, in a table of
// its own keyed by the change's `op_uuid`, before anything is applied or
// acknowledged. A reload, or a change the store refuses, in the middle of a
// batch leaves the rest waiting for the next cycle. A change offered again
// (acknowledgement lost, host restarted) finds its `op_uuid` here, received
// or already applied, and is not taken twice; each entry is marked done in
// the same transaction that applies it, so it is applied exactly once.
import Dexie from 'dexie';
import { uuid } from './identifiants';
import {
  CLE_BOITE_RECEPTION,
  db as baseParDefaut,
  type BaseKalvor,
  type Compte,
  type LigneBoiteReception,
} from './base';
import { estTableModule } from './catalogue';
import { appliquerMutationJugee } from './juge';
import {
  appliquerReponseDansTransaction,
  tablesReponse,
  TABLE_DISPONIBILITES,
} from './disponibilites';
import { ajouterJournalDansTransaction } from './journal-stockage';
import { estObjet, texteErreur } from '../commun';

export { CLE_BOITE_RECEPTION };
export const CLE_INVITATIONS = 'invitations_equipe';
/** Acting user of a network change that names nobody. */
export const UTILISATEUR_RESEAU = 'collab_wifi';
export const ACTION_MUTATION_REFUSEE = 'MUTATION_WIFI_REFUSEE';
/**
 * Changes already applied or refused whose `op_uuid` is remembered, so
 * that one offered again is recognised. As many as the server queues at
 * most: an entry it can still offer again is never forgotten first.
 */
export const OPERATIONS_TRAITEES_GARDEES = 5000;

export interface EntreeBoite {
  /** The mutation's `op_uuid`, or a made-up key for an entry that lacks one. */
  cle: string;
  mutation: Record<string, unknown>;
}

export interface BoiteReception {
  /** Entries waiting to be applied, in the order received. */
  entrees: EntreeBoite[];
  comptes_maj: unknown[] | null;
  invitations_maj: unknown[] | null;
}

export interface LotTire {
  mutations?: unknown;
  comptes_maj?: unknown;
  invitations_maj?: unknown;
}

export type IssueEntree =
  | { statut: 'appliquee'; cle: string }
  | { statut: 'refusee'; cle: string; motif: string }
  /** Dealt with before (offered twice, or by another cycle): nothing done. */
  | { statut: 'deja'; cle: string }
  /** Judged stale by the store and set aside; `motif` is "conflit" or "supprimee". */
  | { statut: 'ecartee'; cle: string; motif: string };

interface ListesRecues {
  comptes_maj: unknown[] | null;
  invitations_maj: unknown[] | null;
}

function texte(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

function normaliserListes(valeur: unknown): ListesRecues {
  const brut = estObjet(valeur) ? valeur : {};
  return {
    comptes_maj: Array.isArray(brut.comptes_maj) ? brut.comptes_maj : null,
    invitations_maj: Array.isArray(brut.invitations_maj) ? brut.invitations_maj : null,
  };
}

async function lireListesDansTransaction(base: BaseKalvor): Promise<ListesRecues> {
  return normaliserListes((await base.meta.get(CLE_BOITE_RECEPTION))?.valeur);
}

async function ecrireListesDansTransaction(base: BaseKalvor, listes: ListesRecues): Promise<void> {
  if (!listes.comptes_maj && !listes.invitations_maj) {
    await base.meta.delete(CLE_BOITE_RECEPTION);
  } else {
    await base.meta.put({ cle: CLE_BOITE_RECEPTION, valeur: listes });
  }
}

function enAttente(base: BaseKalvor) {
  return base.boiteReception
    .where('[etat+ordre]')
    .between(['recue', Dexie.minKey], ['recue', Dexie.maxKey]);
}

export function lireBoiteReception(base: BaseKalvor = baseParDefaut): Promise<BoiteReception> {
  return base.transaction('r', [base.boiteReception, base.meta], async () => {
    const lignes = await enAttente(base).toArray();
    return {
      entrees: lignes.map((l) => ({ cle: l.op_uuid, mutation: l.mutation })),
      ...(await lireListesDansTransaction(base)),
    };
  });
}

export function boiteVide(boite: BoiteReception): boolean {
  return boite.entrees.length === 0 && !boite.comptes_maj && !boite.invitations_maj;
}

/** Forgets the oldest changes already dealt with beyond the number kept. */
async function oublierTraiteesEnTrop(base: BaseKalvor): Promise<void> {
  const traitees = base.boiteReception
    .where('[etat+ordre]')
    .between(['traitee', Dexie.minKey], ['traitee', Dexie.maxKey]);
  const enTrop = (await traitees.count()) - OPERATIONS_TRAITEES_GARDEES;
  if (enTrop > 0) await base.boiteReception.bulkDelete(await traitees.limit(enTrop).primaryKeys());
}

/**
 * Adds a pulled batch behind what the box still holds, in one transaction.
 * An operation the box already holds, waiting or already applied, is not
 * added again; newer account and invitation lists replace older ones, as
 * the server always sends the whole list. Resolves once the transaction has
 * committed: only then may the batch be acknowledged to the server.
 */
export function deposerLotRecu(
  lot: LotTire,
  base: BaseKalvor = baseParDefaut,
): Promise<BoiteReception> {
  return base.transaction('rw', [base.boiteReception, base.meta], async () => {
    const recues = (Array.isArray(lot.mutations) ? lot.mutations : []).filter(estObjet);
    const cles = recues.map((m) => texte(m.op_uuid) || `sans-op:${uuid()}`);
    const connues = new Set(
      (await base.boiteReception.bulkGet(cles)).flatMap((l) => (l ? [l.op_uuid] : [])),
    );
    const derniere = await base.boiteReception.orderBy('ordre').last();
    let ordre = derniere?.ordre ?? 0;
    const maintenant = new Date().toISOString();
    const nouvelles: LigneBoiteReception[] = [];
    recues.forEach((mutation, i) => {
      if (connues.has(cles[i])) return;
      connues.add(cles[i]);
      nouvelles.push({
        op_uuid: cles[i],
        ordre: ++ordre,
        etat: 'recue',
        recue_le: maintenant,
        mutation,
      });
    });
    if (nouvelles.length > 0) await base.boiteReception.bulkAdd(nouvelles);
    const listes = await lireListesDansTransaction(base);
    if (Array.isArray(lot.comptes_maj)) listes.comptes_maj = lot.comptes_maj;
    if (Array.isArray(lot.invitations_maj)) listes.invitations_maj = lot.invitations_maj;
    if (Array.isArray(lot.comptes_maj) || Array.isArray(lot.invitations_maj)) {
      await ecrireListesDansTransaction(base, listes);
    }
    await oublierTraiteesEnTrop(base);
    return {
      entrees: (await enAttente(base).toArray()).map((l) => ({
        cle: l.op_uuid,
        mutation: l.mutation,
      })),
      ...listes,
    };
  });
}

/**
 * Inside the transaction that applies or refuses the entry: true when it
 * still waits (another cycle, or another page on the same store, may have
 * dealt with it since it was read), and then marks it dealt with.
 */
async function prendreEntree(base: BaseKalvor, cle: string, issue: string): Promise<boolean> {
  const ligne = await base.boiteReception.get(cle);
  if (!ligne || ligne.etat !== 'recue') return false;
  // The change itself is no longer needed: only its op_uuid is remembered.
  await base.boiteReception.put({
    op_uuid: ligne.op_uuid,
    ordre: ligne.ordre,
    etat: 'traitee',
    recue_le: ligne.recue_le,
    issue,
    mutation: {},
  });
  return true;
}

/** Why the store cannot take this mutation, or null when it can. */
export function motifRefusMutation(m: Record<string, unknown>): string | null {
  const table = texte(m.table);
  if (!estTableModule(table)) return `table inconnue « ${table} »`;
  if (m.type === 'upsert') {
    if (!estObjet(m.record)) return 'enregistrement manquant';
    if (texte(m.record.id) === '') return 'enregistrement sans identifiant';
    return null;
  }
  if (m.type === 'delete') return texte(m.id) === '' ? 'identifiant à supprimer manquant' : null;
  return `type de mutation inconnu « ${texte(m.type)} »`;
}

function cibleMutation(m: Record<string, unknown>): string {
  const id = estObjet(m.record) ? texte(m.record.id) : texte(m.id);
  return `${texte(m.table) || '?'}:${id || '?'}`;
}

async function refuserEntree(
  base: BaseKalvor,
  entree: EntreeBoite,
  motif: string,
): Promise<IssueEntree> {
  const m = entree.mutation;
  const prise = await base.transaction(
    'rw',
    [base.journal, base.meta, base.boiteReception],
    async () => {
      if (!(await prendreEntree(base, entree.cle, 'refusee'))) return false;
      await ajouterJournalDansTransaction(
        base,
        texte(m.utilisateur) || UTILISATEUR_RESEAU,
        ACTION_MUTATION_REFUSEE,
        cibleMutation(m),
        `op=${texte(m.op_uuid) || entree.cle};motif=${motif}`,
      );
      return true;
    },
  );
  return prise
    ? { statut: 'refusee', cle: entree.cle, motif }
    : { statut: 'deja', cle: entree.cle };
}

/**
 * Applies one waiting entry through the record store as the collaborator who
 * made it, and takes it out of the box in the same transaction. A mutation the
 * store refuses is taken out with a journal entry naming it.
 */
export async function appliquerEntreeBoite(
  entree: EntreeBoite,
  base: BaseKalvor = baseParDefaut,
): Promise<IssueEntree> {
  const m = entree.mutation;
  if (texte(m.table) === TABLE_DISPONIBILITES) return appliquerReponseRecue(entree, base);
  const motif = motifRefusMutation(m);
  if (motif) return refuserEntree(base, entree, motif);
  const table = texte(m.table);
  const utilisateur = texte(m.utilisateur) || UTILISATEUR_RESEAU;
  try {
    const tables = [base.tableFiches(table), base.journal, base.meta, base.boiteReception];
    const issue = await base.transaction('rw', tables, async () => {
      // Already dealt with: an entry offered twice is applied once.
      const ligne = await base.boiteReception.get(entree.cle);
      if (!ligne || ligne.etat !== 'recue') return null;
      // The store judges the write against its own record: a stale one is set
      // aside for the owner's conflict dialog and the phone's next refresh.
      const jugee = await appliquerMutationJugee(base, m, utilisateur);
      await prendreEntree(base, entree.cle, jugee.statut === 'appliquee' ? 'appliquee' : 'ecartee');
      return jugee;
    });
    if (!issue) return { statut: 'deja', cle: entree.cle };
    return issue.statut === 'appliquee'
      ? { statut: 'appliquee', cle: entree.cle }
      : { statut: 'ecartee', cle: entree.cle, motif: issue.raison };
  } catch (erreur) {
    return refuserEntree(base, entree, texteErreur(erreur));
  }
}

/**
 * A teammate's answer for a match or a session: its own rule (the account
 * is the session's, the event still open), applied and taken out of the box
 * together; a refused one is journalled with its reason.
 */
async function appliquerReponseRecue(entree: EntreeBoite, base: BaseKalvor): Promise<IssueEntree> {
  try {
    const issue = await base.transaction(
      'rw',
      [...tablesReponse(base), base.boiteReception],
      async () => {
        const ligne = await base.boiteReception.get(entree.cle);
        if (!ligne || ligne.etat !== 'recue') return null;
        const jugee = await appliquerReponseDansTransaction(base, entree.mutation);
        if (jugee.statut === 'refusee') return jugee;
        await prendreEntree(base, entree.cle, 'appliquee');
        return jugee;
      },
    );
    if (!issue) return { statut: 'deja', cle: entree.cle };
    if (issue.statut === 'refusee') return refuserEntree(base, entree, issue.motif);
    return { statut: 'appliquee', cle: entree.cle };
  } catch (erreur) {
    return refuserEntree(base, entree, erreur instanceof Error ? erreur.message : String(erreur));
  }
}

/**
 * Stores the account list the server changed (first-access personalisation)
 * and the invitation list it changed, then forgets them in the box.
 */
export async function appliquerComptesEtInvitationsRecus(
  base: BaseKalvor = baseParDefaut,
): Promise<{ comptes: number; invitations: boolean }> {
  return base.transaction('rw', [base.comptes, base.meta], async () => {
    const boite = await lireListesDansTransaction(base);
    let comptes = 0;
    for (const c of boite.comptes_maj ?? []) {
      if (!estObjet(c) || texte(c.id) === '') continue;
      await base.comptes.put(c as Compte);
      comptes++;
    }
    const invitations = boite.invitations_maj !== null;
    if (boite.invitations_maj) {
      await base.meta.put({ cle: CLE_INVITATIONS, valeur: boite.invitations_maj });
    }
    if (boite.comptes_maj || boite.invitations_maj) {
      await ecrireListesDansTransaction(base, { comptes_maj: null, invitations_maj: null });
    }
    return { comptes, invitations };
  });
}
