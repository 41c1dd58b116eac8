// The store judges every write that names the version it started from: a
// write based on an older version than the stored record, or aimed at a
// record deleted since, is set aside (journalled, and kept for the conflict
// dialog) instead of being laid over what the store holds. The LAN server's
// own check only sees its copy, which can lag behind the store by a cycle.
import { db as baseParDefaut, type BaseKalvor, type Fiche } from './base';
import type { DefinitionModule, ValeursFiche } from './catalogue-types';
import { versionCourante, versionLue } from './enveloppe';
import {
  ecrireFicheDansTransaction,
  supprimerFiches,
  identifiantsEcriture,
  moduleDeTable,
  verifierValeursFiche,
  versionSupprimeeDans,
} from './fiches';
import { ajouterJournalDansTransaction } from './journal-stockage';
import { ecrireListeTombstones, lireListeTombstones, type Tombstone } from './tombstones';

export const ACTION_ECRITURE_ECARTEE = 'ECRITURE_ECARTEE';
/** How a set-aside write of the owner's own device is named. */
export const SOURCE_APPAREIL_MAITRE = 'Appareil maître';
export const CLE_REFUS_MUTATIONS = 'refus_mutations';
/** Phones read the latest of these with the snapshot; older ones are forgotten. */
export const MAX_REFUS_MUTATIONS = 200;

/** "conflit": the record changed after the write's base; "supprimee": it was deleted. */
export type RaisonEcartee = 'conflit' | 'supprimee';

/** What a phone learns of its change set aside, in the snapshot. */
export interface RefusMutation {
  op_uuid: string;
  table: string;
  fiche_id: string;
  libelle: string;
  raison: RaisonEcartee;
  horodatage: number;
}

/** A set-aside write: what the store holds and what was written, `null` for a deletion. */
export interface EcritureEcartee {
  table: string;
  id: string;
  raison: RaisonEcartee;
  /** Who made the write set aside: a device label, a user, or "Appareil maître". */
  source: string;
  stockee: Fiche | null;
  ecrite: Record<string, unknown> | null;
  /** The deleted version when `stockee` is null, so both sides can be compared. */
  versionSupprimee?: number;
}

/** The stored form: the phone's notice plus both sides for the owner's dialog. */
export interface RefusStocke extends RefusMutation {
  source: string;
  stockee: Fiche | null;
  ecrite: Record<string, unknown> | null;
  version_supprimee?: number;
}

/**
 * Whether a write may go over what the store holds. `versionBase` absent
 * means the writer believed it was creating the record.
 */
export function jugerEcriture(
  existant: Fiche | undefined,
  supprimee: boolean,
  versionBase: number | undefined,
): RaisonEcartee | null {
  if (existant) {
    if (versionBase === undefined || versionBase < versionCourante({ stockee: existant })) {
      return 'conflit';
    }
    return null;
  }
  // An edit never brings a deleted record back by itself.
  return supprimee ? 'supprimee' : null;
}

function texteChamp(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur).trim();
}

/** The record's label for people: module, reference and name. */
export function libelleFiche(module: DefinitionModule, fiche: Record<string, unknown>): string {
  const reference = Object.keys(fiche).find(
    (cle) => /^(numero|reference|code)/.test(cle) && texteChamp(fiche[cle]) !== '',
  );
  const nom = module.champs.find(
    (c) =>
      c.type === 'texte' && !/^(numero|reference|code)/.test(c.cle) && texteChamp(fiche[c.cle]),
  );
  const parties = [
    reference ? texteChamp(fiche[reference]) : '',
    nom ? texteChamp(fiche[nom.cle]) : '',
  ].filter((p) => p !== '');
  return `${module.nomCourt} · ${parties.length > 0 ? parties.join(' ') : String(fiche.id ?? '')}`;
}

/** Journals a set-aside write, inside a transaction covering `journal` and `meta`. */
export async function journaliserEcartee(
  base: BaseKalvor,
  utilisateur: string,
  ecartee: EcritureEcartee,
  versionBase: number | undefined,
  opUuid: string,
): Promise<void> {
  const version = ecartee.stockee
    ? String(versionCourante({ stockee: ecartee.stockee }))
    : 'supprimee';
  await ajouterJournalDansTransaction(
    base,
    utilisateur,
    ACTION_ECRITURE_ECARTEE,
    `${ecartee.table}:${ecartee.id}`,
    `raison=${ecartee.raison};source=${ecartee.source};base=${versionBase ?? 'aucune'};version=${version};op=${opUuid}`,
  );
}

/** The stored notices of phones' writes set aside, oldest first. */
export async function lireRefusMutations(base: BaseKalvor = baseParDefaut): Promise<RefusStocke[]> {
  const valeur = (await base.meta.get(CLE_REFUS_MUTATIONS))?.valeur;
  return Array.isArray(valeur)
    ? valeur.filter(
        (r): r is RefusStocke =>
          !!r && typeof r === 'object' && typeof (r as RefusStocke).op_uuid === 'string',
      )
    : [];
}

/** What the snapshot carries of each notice: exactly its public members. */
export function refusPourSnapshot(liste: readonly RefusStocke[]): RefusMutation[] {
  return liste.map((r) => ({
    op_uuid: r.op_uuid,
    table: r.table,
    fiche_id: r.fiche_id,
    libelle: r.libelle,
    raison: r.raison,
    horodatage: r.horodatage,
  }));
}

/** Appends one notice, inside a transaction covering `meta`; the latest 200 are kept. */
export async function ajouterRefusMutation(base: BaseKalvor, refus: RefusStocke): Promise<void> {
  const liste = (await lireRefusMutations(base)).filter((r) => r.op_uuid !== refus.op_uuid);
  liste.push(refus);
  await base.meta.put({
    cle: CLE_REFUS_MUTATIONS,
    valeur: liste.slice(Math.max(0, liste.length - MAX_REFUS_MUTATIONS)),
  });
}

export type ResultatEcritureJugee =
  { ok: true; fiche: Fiche } | { ok: false; ecartee: EcritureEcartee };

/**
 * `enregistrerFiche` for a writer that names its base (`versionBase`, absent
 * when creating): a stale write is journalled and handed back, never stored.
 * A training-mode save is not judged: its records are nobody else's.
 */
export async function enregistrerFicheJugee(
  table: string,
  valeurs: ValeursFiche,
  utilisateur: string,
  options: { versionBase?: number; source: string; modeFormation?: boolean },
  base: BaseKalvor = baseParDefaut,
): Promise<ResultatEcritureJugee> {
  const module = moduleDeTable(table);
  verifierValeursFiche(valeurs);
  const maintenant = new Date().toISOString();
  const { id, opUuid } = identifiantsEcriture(valeurs);
  const modeFormation = options.modeFormation ?? false;
  const fiches = base.tableFiches(table);
  return base.transaction('rw', [fiches, base.journal, base.meta], async () => {
    const existant = await fiches.get(id);
    if (existant && existant.op_uuid === opUuid) return { ok: true, fiche: existant };
    const tombstones = modeFormation ? [] : await lireListeTombstones(base);
    const versionSupprimee = versionSupprimeeDans(tombstones, table, id);
    const supprimee = tombstones.some((t) => t.table === table && t.id === id);
    const raison = modeFormation ? null : jugerEcriture(existant, supprimee, options.versionBase);
    if (raison) {
      const ecartee: EcritureEcartee = {
        table,
        id,
        raison,
        source: options.source,
        stockee: existant ?? null,
        ecrite: { ...valeurs, id },
        ...(versionSupprimee !== undefined ? { versionSupprimee } : {}),
      };
      await journaliserEcartee(base, utilisateur, ecartee, options.versionBase, opUuid);
      return { ok: false, ecartee };
    }
    const fiche = await ecrireFicheDansTransaction(base, module, valeurs, utilisateur, {
      id,
      opUuid,
      maintenant,
      modeFormation,
      existant,
      tombstones,
      versionBase: options.versionBase,
    });
    return { ok: true, fiche };
  });
}

/**
 * After a phone's write based on version `v` is set aside, a later write of
 * the same lineage must be caught too, even though the server stamped it
 * above `v`: the stored record (or its tombstone) is raised above the
 * version the server gave the set-aside write. Content stays as it is.
 */
export async function releverAuDessusDe(
  base: BaseKalvor,
  table: string,
  id: string,
  versionEcartee: number | undefined,
  existant: Fiche | undefined,
  tombstones: readonly Tombstone[],
): Promise<Fiche | undefined> {
  if (versionEcartee === undefined) return existant;
  if (existant) {
    if (versionCourante({ stockee: existant }) > versionEcartee) return existant;
    const relevee = { ...existant, version_enregistrement: versionEcartee + 1 };
    await base.tableFiches(table).put(relevee);
    return relevee;
  }
  let change = false;
  const liste = tombstones.map((t) => {
    if (t.table !== table || t.id !== id) return t;
    if ((versionLue(t.version_enregistrement) ?? 0) >= versionEcartee) return t;
    change = true;
    return { ...t, version_enregistrement: versionEcartee };
  });
  if (change) await ecrireListeTombstones(base, liste);
  return existant;
}

function texte(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

export type IssueMutationJugee =
  { statut: 'appliquee' } | { statut: 'ecartee'; raison: RaisonEcartee };

/**
 * Applies one pulled phone mutation (already checked for shape) as the
 * store's judge, inside a transaction covering its table, `journal` and
 * `meta`. The base is the one the server reports, else the one the server's
 * stamp implies (it stamps one above the base it accepted).
 */
export async function appliquerMutationJugee(
  base: BaseKalvor,
  m: Record<string, unknown>,
  utilisateur: string,
): Promise<IssueMutationJugee> {
  const table = texte(m.table);
  const module = moduleDeTable(table);
  const opUuid = texte(m.op_uuid);
  const source = texte(m.appareil) || utilisateur;
  const fiches = base.tableFiches(table);
  const upsert = m.type === 'upsert';
  const record = upsert ? { ...(m.record as Record<string, unknown>) } : null;
  // The server stamps the record with its mutation's op_uuid; keeping them
  // equal here is what makes a replayed mutation a no-op.
  if (record && opUuid) record.op_uuid = opUuid;
  const id = record ? texte(record.id) : texte(m.id);
  const existant = await fiches.get(id);
  if (existant && opUuid && existant.op_uuid === opUuid) return { statut: 'appliquee' };
  const tombstones = await lireListeTombstones(base);
  const estampillee = record ? versionLue(record.version_enregistrement) : undefined;
  const versionBase =
    versionLue(m.base_version) ??
    (estampillee !== undefined && estampillee > 0 ? estampillee - 1 : undefined);

  let raison: RaisonEcartee | null;
  if (record) {
    raison = jugerEcriture(
      existant,
      tombstones.some((t) => t.table === table && t.id === id),
      versionBase,
    );
  } else {
    // A deletion is judged by the version it names: the phone's, else the
    // one the server's copy held when it deleted.
    raison =
      existant &&
      versionLue(m.base_version) !== undefined &&
      versionLue(m.base_version)! < versionCourante({ stockee: existant })
        ? 'conflit'
        : null;
  }
  if (!raison) {
    if (record) {
      await ecrireFicheDansTransaction(base, module, record, utilisateur, {
        ...identifiantsEcriture(record),
        maintenant: new Date().toISOString(),
        modeFormation: false,
        existant,
        tombstones,
        versionBase,
      });
    } else {
      await supprimerFiches(table, [id], utilisateur, base);
    }
    return { statut: 'appliquee' };
  }
  // Handed over again after it was set aside: journalled and kept once.
  const dejaEcartee = (await lireRefusMutations(base)).some(
    (r) => opUuid !== '' && r.op_uuid === opUuid && r.table === table && r.fiche_id === id,
  );
  if (dejaEcartee) return { statut: 'ecartee', raison };
  const stockee = record
    ? await releverAuDessusDe(base, table, id, estampillee, existant, tombstones)
    : existant;
  const versionSupprimee = versionSupprimeeDans(await lireListeTombstones(base), table, id);
  const ecartee: EcritureEcartee = {
    table,
    id,
    raison,
    source,
    stockee: stockee ?? null,
    ecrite: record,
    ...(versionSupprimee !== undefined && !stockee ? { versionSupprimee } : {}),
  };
  await journaliserEcartee(base, utilisateur, ecartee, versionBase, opUuid);
  await ajouterRefusMutation(base, {
    op_uuid: opUuid,
    table,
    fiche_id: id,
    libelle: libelleFiche(module, record ?? stockee ?? { id }),
    raison,
    horodatage: Date.now(),
    source,
    stockee: ecartee.stockee,
    ecrite: record,
    ...(ecartee.versionSupprimee !== undefined
      ? { version_supprimee: ecartee.versionSupprimee }
      : {}),
  });
  return { statut: 'ecartee', raison };
}

/**
 * Who made the last write of a record: who deleted it when it is gone, else
 * the last journalled writer ('' when none is known).
 */
export async function auteurDerniereEcriture(
  table: string,
  id: string,
  base: BaseKalvor = baseParDefaut,
): Promise<string> {
  if ((await base.tableFiches(table).get(id)) === undefined) {
    const tombstone = (await lireListeTombstones(base))
      .filter((t) => t.table === table && t.id === id)
      .at(-1);
    if (tombstone) return tombstone.deleted_by;
  }
  const entrees = await base.journal.where('cible').equals(`${table}:${id}`).toArray();
  let derniere: (typeof entrees)[number] | undefined;
  for (const e of entrees) {
    if (!derniere || e.horodatage > derniere.horodatage) derniere = e;
  }
  return derniere?.utilisateur ?? '';
}
