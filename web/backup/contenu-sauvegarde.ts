// What a backup holds, gathered from the store: the identity and every
// module record. Kept apart from the encryption so that a worker can gather
// the same content without loading it.
import {
  catalogueModules,
  lireDisponibilites,
  lireFiches,
  TABLE_DISPONIBILITES,
  type BaseKalvor,
  type Fiche,
} from '../core';
import { APPLICATION } from '../types';

export const IDENTIFIANT_PAQUET = APPLICATION.identifiantPaquet;

/** The plain object that is encrypted, members in file order. */
export async function construireContenuSauvegarde(
  structure: Record<string, unknown>,
  maintenant: Date = new Date(),
  base?: BaseKalvor,
): Promise<Record<string, unknown>> {
  const contenu: Record<string, unknown> = {
    application: IDENTIFIANT_PAQUET,
    exporte_le: maintenant.toISOString(),
    structure,
  };
  const tables = await lireTables(base);
  for (const module of catalogueModules) contenu[module.table] = tables[module.table];
  // Teammates' answers ride after the modules; a file without them restores as before.
  contenu[TABLE_DISPONIBILITES] = await lireDisponibilites(base);
  return contenu;
}

/** Every module table whole, examples and training records included, read together. */
export async function lireTables(base?: BaseKalvor): Promise<Record<string, Fiche[]>> {
  const lues = await Promise.all(
    catalogueModules.map((m) => lireFiches(m.table, { formation: 'inclure' }, base)),
  );
  return Object.fromEntries(catalogueModules.map((m, i) => [m.table, lues[i]]));
}
