// Collaborators' changes pulled from the LAN server. A pull empties the
// server's queue, so the whole batch is stored here before anything is
// applied: a reload, or a change the store refuses, in the middle of a batch
// leaves the rest waiting for the next cycle instead of losing it. Each entry
// leaves the box in the same transaction that applies it, so it is applied
// exactly once.
import { uuid } from './identifiants';
import { db as baseParDefaut, type BaseKalvor, type Compte } from './base';
import { estTableModule } from './catalogue';
import { appliquerMutationJugee } from './juge';
import { ajouterJournalDansTransaction } from './journal-stockage';

export const CLE_BOITE_RECEPTION = 'boite_reception_wifi';
export const CLE_INVITATIONS = 'invitations_equipe';
/** Acting user of a network change that names nobody. */
export const UTILISATEUR_RESEAU = 'collab_wifi';
export const ACTION_MUTATION_REFUSEE = 'MUTATION_WIFI_REFUSEE';

export interface EntreeBoite {
  /** The mutation's `op_uuid`, or a made-up key for an entry that lacks one. */
  cle: string;
  mutation: Record<string, unknown>;
}

export interface BoiteReception {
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
  /** Judged stale by the store and set aside; `motif` is "conflit" or "supprimee". */
  | { statut: 'ecartee'; cle: string; motif: string };

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

function texte(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

function normaliserBoite(valeur: unknown): BoiteReception {
  const brut = estObjet(valeur) ? valeur : {};
  const entrees = Array.isArray(brut.entrees)
    ? brut.entrees.filter(
        (e): e is EntreeBoite =>
          estObjet(e) && typeof e.cle === 'string' && e.cle !== '' && estObjet(e.mutation),
      )
    : [];
  return {
    entrees,
    comptes_maj: Array.isArray(brut.comptes_maj) ? brut.comptes_maj : null,
    invitations_maj: Array.isArray(brut.invitations_maj) ? brut.invitations_maj : null,
  };
}

async function lireBoiteDansTransaction(base: BaseKalvor): Promise<BoiteReception> {
  return normaliserBoite((await base.meta.get(CLE_BOITE_RECEPTION))?.valeur);
}

async function ecrireBoiteDansTransaction(base: BaseKalvor, boite: BoiteReception): Promise<void> {
  if (boite.entrees.length === 0 && !boite.comptes_maj && !boite.invitations_maj) {
    await base.meta.delete(CLE_BOITE_RECEPTION);
  } else {
    await base.meta.put({ cle: CLE_BOITE_RECEPTION, valeur: boite });
  }
}

export function lireBoiteReception(base: BaseKalvor = baseParDefaut): Promise<BoiteReception> {
  return base.transaction('r', base.meta, () => lireBoiteDansTransaction(base));
}

export function boiteVide(boite: BoiteReception): boolean {
  return boite.entrees.length === 0 && !boite.comptes_maj && !boite.invitations_maj;
}

/**
 * Adds a pulled batch behind what the box still holds. An operation already
 * waiting is not added twice; newer account and invitation lists replace
 * older ones, as the server always sends the whole list.
 */
export function deposerLotRecu(
  lot: LotTire,
  base: BaseKalvor = baseParDefaut,
): Promise<BoiteReception> {
  return base.transaction('rw', base.meta, async () => {
    const boite = await lireBoiteDansTransaction(base);
    const connues = new Set(boite.entrees.map((e) => e.cle));
    for (const m of Array.isArray(lot.mutations) ? lot.mutations : []) {
      if (!estObjet(m)) continue;
      const cle = texte(m.op_uuid) || `sans-op:${uuid()}`;
      if (connues.has(cle)) continue;
      connues.add(cle);
      boite.entrees.push({ cle, mutation: m });
    }
    if (Array.isArray(lot.comptes_maj)) boite.comptes_maj = lot.comptes_maj;
    if (Array.isArray(lot.invitations_maj)) boite.invitations_maj = lot.invitations_maj;
    await ecrireBoiteDansTransaction(base, boite);
    return boite;
  });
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

function retirerEntree(boite: BoiteReception, cle: string): BoiteReception {
  return { ...boite, entrees: boite.entrees.filter((e) => e.cle !== cle) };
}

async function refuserEntree(
  base: BaseKalvor,
  entree: EntreeBoite,
  motif: string,
): Promise<IssueEntree> {
  const m = entree.mutation;
  await base.transaction('rw', [base.journal, base.meta], async () => {
    await ajouterJournalDansTransaction(
      base,
      texte(m.utilisateur) || UTILISATEUR_RESEAU,
      ACTION_MUTATION_REFUSEE,
      cibleMutation(m),
      `op=${texte(m.op_uuid) || entree.cle};motif=${motif}`,
    );
    await ecrireBoiteDansTransaction(
      base,
      retirerEntree(await lireBoiteDansTransaction(base), entree.cle),
    );
  });
  return { statut: 'refusee', cle: entree.cle, motif };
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
  const motif = motifRefusMutation(m);
  if (motif) return refuserEntree(base, entree, motif);
  const table = texte(m.table);
  const utilisateur = texte(m.utilisateur) || UTILISATEUR_RESEAU;
  try {
    // The store judges the write against its own record: a stale one is set
    // aside for the owner's conflict dialog and the phone's next refresh.
    const issue = await base.transaction(
      'rw',
      [base.tableFiches(table), base.journal, base.meta],
      async () => {
        const jugee = await appliquerMutationJugee(base, m, utilisateur);
        await ecrireBoiteDansTransaction(
          base,
          retirerEntree(await lireBoiteDansTransaction(base), entree.cle),
        );
        return jugee;
      },
    );
    return issue.statut === 'appliquee'
      ? { statut: 'appliquee', cle: entree.cle }
      : { statut: 'ecartee', cle: entree.cle, motif: issue.raison };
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
    const boite = await lireBoiteDansTransaction(base);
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
      await ecrireBoiteDansTransaction(base, {
        ...boite,
        comptes_maj: null,
        invitations_maj: null,
      });
    }
    return { comptes, invitations };
  });
}
