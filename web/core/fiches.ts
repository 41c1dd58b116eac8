// Writes of module records. A save or a deletion, its tombstones and its
// journal entry are stored together in one transaction or not at all.
import { uuid } from './identifiants';
import { db as baseParDefaut, type BaseKalvor, type Fiche } from './base';
import { appliquerCalculs, moduleParTable } from './catalogue';
import type { DefinitionModule, ValeursFiche } from './catalogue-types';
import { enveloppeEcriture, versionLue } from './enveloppe';
import { ajouterJournalDansTransaction } from './journal-stockage';
import {
  cleTombstone,
  ecrireListeTombstones,
  fusionnerListes,
  lireListeTombstones,
  type Tombstone,
} from './tombstones';

export function moduleDeTable(table: string): DefinitionModule {
  const module = moduleParTable(table);
  if (!module) throw new Error(`Table de fiches inconnue : ${String(table)}.`);
  return module;
}

function texteNonVide(valeur: unknown): string | undefined {
  if (valeur === undefined || valeur === null) return undefined;
  const texte = String(valeur);
  return texte === '' ? undefined : texte;
}

/** Rejects values that are not a plain object before any transaction opens. */
export function verifierValeursFiche(valeurs: ValeursFiche): void {
  if (!valeurs || typeof valeurs !== 'object' || Array.isArray(valeurs)) {
    throw new Error('Les valeurs de la fiche sont invalides.');
  }
}

/** The record id and write id a save will use: the given ones, or fresh ones. */
export function identifiantsEcriture(valeurs: ValeursFiche): { id: string; opUuid: string } {
  return {
    id: texteNonVide(valeurs.id) ?? uuid(),
    opUuid: texteNonVide(valeurs.op_uuid) ?? uuid(),
  };
}

/**
 * The record a save stores over `existant`: its members overwritten by the
 * incoming values, then the envelope, which callers can never set themselves.
 * A record re-created after its deletion counts on above the deleted version.
 */
export function estampillerFiche(
  module: DefinitionModule,
  valeurs: ValeursFiche,
  existant: Fiche | undefined,
  ecriture: {
    id: string;
    opUuid: string;
    maintenant: string;
    modeFormation: boolean;
    /** The version of the record's tombstone, when it was deleted. */
    versionSupprimee?: number;
    /** The version the writer started from. */
    versionBase?: number;
  },
): Fiche {
  const estExemple =
    'est_exemple' in valeurs ? valeurs.est_exemple === true : existant?.est_exemple === true;
  return appliquerCalculs(module, {
    ...existant,
    ...valeurs,
    id: ecriture.id,
    ...enveloppeEcriture(
      {
        stockee: existant,
        versionSupprimee: ecriture.versionSupprimee,
        versionBase: ecriture.versionBase,
      },
      { opUuid: ecriture.opUuid, maintenant: ecriture.maintenant },
    ),
    est_exemple: estExemple,
    est_formation: ecriture.modeFormation,
  });
}

/** The version a record had when deleted, from its tombstone in `liste`. */
export function versionSupprimeeDans(
  liste: readonly Tombstone[],
  table: string,
  id: string,
): number | undefined {
  let version: number | undefined;
  for (const t of liste) {
    if (t.table === table && t.id === id) version = versionLue(t.version_enregistrement);
  }
  return version;
}

/** The journal entry of one save: action, target and details. */
export function entreeJournalEcriture(
  table: string,
  fiche: Fiche,
  existant: Fiche | undefined,
): [action: string, cible: string, details: string] {
  return [
    existant ? 'MODIFICATION' : 'CREATION',
    `${table}:${fiche.id}`,
    `version=${fiche.version_enregistrement}`,
  ];
}

/** Creates or revises one record; a replayed `op_uuid` returns the stored record untouched. */
export async function enregistrerFiche(
  table: string,
  valeurs: ValeursFiche,
  utilisateur: string,
  modeFormation = false,
  base: BaseKalvor = baseParDefaut,
): Promise<Fiche> {
  const module = moduleDeTable(table);
  verifierValeursFiche(valeurs);
  const maintenant = new Date().toISOString();
  const { id, opUuid } = identifiantsEcriture(valeurs);
  const fiches = base.tableFiches(table);

  return base.transaction('rw', [fiches, base.journal, base.meta], async () => {
    const existant = await fiches.get(id);
    if (existant && existant.op_uuid === opUuid) return existant;
    const tombstones = modeFormation ? [] : await lireListeTombstones(base);
    return ecrireFicheDansTransaction(base, module, valeurs, utilisateur, {
      id,
      opUuid,
      maintenant,
      modeFormation,
      existant,
      tombstones,
    });
  });
}

/**
 * The write of one record inside a transaction over its table, `journal`
 * and `meta`, once the caller has read what it stands on: the record is
 * put, its tombstone dropped (it exists again) and the save journalled.
 */
export async function ecrireFicheDansTransaction(
  base: BaseKalvor,
  module: DefinitionModule,
  valeurs: ValeursFiche,
  utilisateur: string,
  ecriture: {
    id: string;
    opUuid: string;
    maintenant: string;
    modeFormation: boolean;
    existant: Fiche | undefined;
    tombstones: readonly Tombstone[];
    versionBase?: number;
  },
): Promise<Fiche> {
  const { id, existant, tombstones, modeFormation } = ecriture;
  const table = module.table;
  const fiche = estampillerFiche(module, valeurs, existant, {
    ...ecriture,
    versionSupprimee: existant ? undefined : versionSupprimeeDans(tombstones, table, id),
  });
  await base.tableFiches(table).put(fiche);
  if (!modeFormation) {
    const restants = tombstones.filter((t) => !(t.table === table && t.id === id));
    if (restants.length !== tombstones.length) await ecrireListeTombstones(base, restants);
    await ajouterJournalDansTransaction(
      base,
      utilisateur,
      ...entreeJournalEcriture(table, fiche, existant),
    );
  }
  return fiche;
}

/** Deletes records and remembers each deletion; returns the number of ids given. */
export async function supprimerFiches(
  table: string,
  ids: readonly string[],
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<number> {
  if (!Array.isArray(ids) || ids.length === 0) return 0;
  moduleDeTable(table);
  const cles = ids.map((id) => String(id));
  const maintenant = new Date().toISOString();
  const fiches = base.tableFiches(table);

  await base.transaction('rw', [fiches, base.journal, base.meta], async () => {
    const supprimees = await fiches.bulkGet(cles);
    await fiches.bulkDelete(cles);
    const existants = await lireListeTombstones(base);
    const nouveaux: Tombstone[] = cles.map((id, i) => {
      // The deleted version, kept so that no later write can count below it.
      const version = Math.max(
        versionLue(supprimees[i]?.version_enregistrement) ?? 0,
        versionSupprimeeDans(existants, table, id) ?? 0,
      );
      return {
        table,
        id,
        deleted_at: maintenant,
        deleted_by: String(utilisateur),
        ...(version > 0 ? { version_enregistrement: version } : {}),
      };
    });
    await ecrireListeTombstones(base, fusionnerListes(existants, nouveaux));
    await ajouterJournalDansTransaction(
      base,
      utilisateur,
      'SUPPRESSION_GROUPEE',
      table,
      `nb=${cles.length}`,
    );
  });
  return cles.length;
}

export { cleTombstone };
