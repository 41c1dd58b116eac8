// Settings, meta values and the club identity, read and written by key.
import type { Table } from 'dexie';
import { db as baseParDefaut, type BaseKalvor, type EntreeCleValeur } from './base';
import { lireStructureStockee } from './structure-stockage';
import { fusionnerStructure, type Structure } from '../types';

/** The club identity in use: the defaults overlaid with what was stored. */
export async function lireStructure(base: BaseKalvor = baseParDefaut): Promise<Structure> {
  try {
    return fusionnerStructure(await lireStructureStockee(base));
  } catch {
    return fusionnerStructure(undefined);
  }
}

/** Pending team invitations as stored; anything but a list reads as none. */
export async function lireInvitations(base: BaseKalvor = baseParDefaut): Promise<unknown[]> {
  const valeur = await lireMeta<unknown>('invitations_equipe', [], base);
  return Array.isArray(valeur) ? (valeur as unknown[]) : [];
}

// Settings and meta values: a failed read gives the default, as for any
// browser storage, so a damaged entry never stops the interface from starting.

/** A key's value in a key-value table, or `defaut` when absent or unreadable. */
async function lireValeur<T>(
  table: Table<EntreeCleValeur, string>,
  cle: string,
  defaut: T,
): Promise<T> {
  try {
    const entree = await table.get(cle);
    return entree === undefined ? defaut : (entree.valeur as T);
  } catch {
    return defaut;
  }
}

export async function lireParametre<T>(
  cle: string,
  defaut: T,
  base: BaseKalvor = baseParDefaut,
): Promise<T> {
  return await lireValeur(base.parametres, cle, defaut);
}

export async function ecrireParametre(
  cle: string,
  valeur: unknown,
  base: BaseKalvor = baseParDefaut,
): Promise<void> {
  await base.parametres.put({ cle, valeur });
}

export async function lireMeta<T>(
  cle: string,
  defaut: T,
  base: BaseKalvor = baseParDefaut,
): Promise<T> {
  return await lireValeur(base.meta, cle, defaut);
}

export async function ecrireMeta(
  cle: string,
  valeur: unknown,
  base: BaseKalvor = baseParDefaut,
): Promise<void> {
  await base.meta.put({ cle, valeur });
}
