// What the shell reads from the store at start and after changes.
import { catalogueModules, db, type Compte } from '../core';
import { fusionnerStructure, type Structure } from './contexte';

export async function lireComptes(): Promise<Compte[]> {
  return await db.comptes.toArray();
}

export async function lireStructure(): Promise<Structure> {
  const ligne = await db.parametres.get('structure');
  return fusionnerStructure(ligne?.valeur);
}

export async function lireInvitations(): Promise<unknown[]> {
  const ligne = await db.meta.get('invitations_equipe');
  return Array.isArray(ligne?.valeur) ? (ligne.valeur as unknown[]) : [];
}

/** Records per module; training records never count. */
export async function compterFiches(): Promise<Record<string, number>> {
  const comptes: Record<string, number> = {};
  await Promise.all(
    catalogueModules.map(async (module) => {
      comptes[module.id] = await db
        .tableFiches(module.table)
        .filter((f) => f.est_formation !== true)
        .count();
    }),
  );
  return comptes;
}
