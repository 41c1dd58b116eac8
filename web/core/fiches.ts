// Writes of module records. A save or a deletion, its tombstones and its
// journal entry are stored together in one transaction or not at all.
import { uuid } from '../security/crypto';
import { db as baseParDefaut, type BaseKalvor, type Fiche } from './base';
import { appliquerCalculs, moduleParTable } from './catalogue';
import type { DefinitionModule, ValeursFiche } from './catalogue-types';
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

/** Creates or revises one record; a replayed `op_uuid` returns the stored record untouched. */
export async function enregistrerFiche(
  table: string,
  valeurs: ValeursFiche,
  utilisateur: string,
  modeFormation = false,
  base: BaseKalvor = baseParDefaut,
): Promise<Fiche> {
  const module = moduleDeTable(table);
  if (!valeurs || typeof valeurs !== 'object' || Array.isArray(valeurs)) {
    throw new Error('Les valeurs de la fiche sont invalides.');
  }
  const maintenant = new Date().toISOString();
  const id = texteNonVide(valeurs.id) ?? uuid();
  const opUuid = texteNonVide(valeurs.op_uuid) ?? uuid();
  const fiches = base.tableFiches(table);

  return base.transaction('rw', [fiches, base.journal, base.meta], async () => {
    const existant = await fiches.get(id);
    if (existant && existant.op_uuid === opUuid) return existant;

    const estExemple =
      'est_exemple' in valeurs ? valeurs.est_exemple === true : existant?.est_exemple === true;
    const version = (Number(existant?.version_enregistrement) || 0) + 1;
    const fiche: Fiche = appliquerCalculs(module, {
      ...existant,
      ...valeurs,
      id,
      op_uuid: opUuid,
      version_enregistrement: version,
      cree_le: existant?.cree_le ?? maintenant,
      modifie_le: maintenant,
      est_exemple: estExemple,
      est_formation: modeFormation,
    });
    await fiches.put(fiche);

    if (!modeFormation) {
      const tombstones = await lireListeTombstones(base);
      const restants = tombstones.filter((t) => !(t.table === table && t.id === id));
      if (restants.length !== tombstones.length) await ecrireListeTombstones(base, restants);
      await ajouterJournalDansTransaction(
        base,
        utilisateur,
        existant ? 'MODIFICATION' : 'CREATION',
        `${table}:${id}`,
        `version=${version}`,
      );
    }
    return fiche;
  });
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
    await fiches.bulkDelete(cles);
    const nouveaux: Tombstone[] = cles.map((id) => ({
      table,
      id,
      deleted_at: maintenant,
      deleted_by: String(utilisateur),
    }));
    await ecrireListeTombstones(base, fusionnerListes(await lireListeTombstones(base), nouveaux));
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
