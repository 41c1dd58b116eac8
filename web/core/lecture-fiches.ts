// Typed reads of the module records for the screens. Module tables are read
// whole, except for the first screen of a list, read through the
// default-sort index, and the KPIs, computed from the KPI key index.
import { db as baseParDefaut, CLE_INDICE_FORMATION, type BaseKalvor, type Fiche } from './base';
import { calculerIndicateurs, catalogueModules, type ValeurIndicateur } from './catalogue';
import {
  CLE_INDICATEURS,
  champsIndicateurs,
  estCleIndicateurs,
  fichesDeCles,
  type CleIndicateurs,
} from './cle-indicateurs';
import { CLE_TRI_DEFAUT, cleTriDefaut } from './cle-tri';
import { moduleDeTable } from './fiches';

/** Which records to read with respect to training mode. */
export type FiltreFormation = 'exclure' | 'inclure' | 'seulement';

export interface OptionsLecture {
  formation?: FiltreFormation;
}

function garder(fiche: Fiche, filtre: FiltreFormation): boolean {
  if (filtre === 'inclure') return true;
  const formation = fiche.est_formation === true;
  return filtre === 'seulement' ? formation : !formation;
}

/** Records of one module table; training records are left out unless asked for. */
export async function lireFiches(
  table: string,
  options: OptionsLecture = {},
  base: BaseKalvor = baseParDefaut,
): Promise<Fiche[]> {
  moduleDeTable(table);
  const filtre = options.formation ?? 'exclure';
  const fiches = await base.tableFiches(table).toArray();
  return filtre === 'inclure' ? fiches : fiches.filter((f) => garder(f, filtre));
}

/**
 * The records with these ids, in the same order; `undefined` where a record
 * is gone or left out by the training filter. For a list that follows the
 * store change by change instead of reading the whole table again.
 */
export async function lireFichesParCles(
  table: string,
  ids: readonly string[],
  options: OptionsLecture = {},
  base: BaseKalvor = baseParDefaut,
): Promise<(Fiche | undefined)[]> {
  moduleDeTable(table);
  const filtre = options.formation ?? 'exclure';
  const fiches = await base.tableFiches(table).bulkGet([...ids]);
  return fiches.map((f) => (f && garder(f, filtre) ? f : undefined));
}

export async function lireFiche(
  table: string,
  id: string,
  base: BaseKalvor = baseParDefaut,
): Promise<Fiche | undefined> {
  moduleDeTable(table);
  return base.tableFiches(table).get(id);
}

/** Records of every module keyed by table name, in catalogue order. */
export async function lireToutesFiches(
  options: OptionsLecture = {},
  base: BaseKalvor = baseParDefaut,
): Promise<Record<string, Fiche[]>> {
  const resultat: Record<string, Fiche[]> = {};
  for (const module of catalogueModules) {
    resultat[module.table] = await lireFiches(module.table, options, base);
  }
  return resultat;
}

/**
 * Number of ordinary (non-training) records per module id: every record
 * less those on the training index, so no record is read.
 */
export async function compterFiches(
  base: BaseKalvor = baseParDefaut,
): Promise<Record<string, number>> {
  const comptes: Record<string, number> = {};
  await Promise.all(
    catalogueModules.map(async (module) => {
      const table = base.tableFiches(module.table);
      const [tout, formation] = await Promise.all([
        table.count(),
        table.where(CLE_INDICE_FORMATION).equals(1).count(),
      ]);
      comptes[module.id] = tout - formation;
    }),
  );
  return comptes;
}

/** Number of training records per table, counted on their index without reading them. */
export async function compterFichesFormation(
  base: BaseKalvor = baseParDefaut,
): Promise<Record<string, number>> {
  const resultat: Record<string, number> = {};
  for (const module of catalogueModules) {
    resultat[module.table] = await base
      .tableFiches(module.table)
      .where(CLE_INDICE_FORMATION)
      .equals(1)
      .count();
  }
  return resultat;
}

/** The stored records of a table under these keys, in their order; undefined where none is. */
export async function lireFichesParIds(
  table: string,
  ids: readonly string[],
  base: BaseKalvor = baseParDefaut,
): Promise<(Fiche | undefined)[]> {
  return base.tableFiches(table).bulkGet([...ids]);
}

/**
 * The first `nombre` real (non-training) records of a module in its default
 * sort, read through the sort-key index instead of the whole table, with every
 * record that ties with the last one (the list orders ties itself, so it needs
 * them all to pick the same first rows). A tie run longer than `maxEgales`
 * stops the read there: the caller then has a first screen, not an exact one.
 */
export async function lirePremieresFiches(
  table: string,
  nombre: number,
  base: BaseKalvor = baseParDefaut,
  maxEgales = 2000,
): Promise<Fiche[]> {
  const module = moduleDeTable(table);
  const reelle = (f: Fiche) => f.est_formation !== true;
  const ordre = base.tableFiches(table).orderBy(CLE_TRI_DEFAUT);
  const premieres = await (module.triDefaut.sens === 'desc' ? ordre.reverse() : ordre)
    .filter(reelle)
    .limit(nombre)
    .toArray();
  if (premieres.length < nombre) return premieres;
  const derniere = cleTriDefaut(module, premieres[premieres.length - 1]);
  const egales = await base
    .tableFiches(table)
    .where(CLE_TRI_DEFAUT)
    .equals(derniere)
    .filter(reelle)
    .limit(maxEgales)
    .toArray();
  const avant = premieres.filter((f) => cleTriDefaut(module, f) !== derniere);
  return [...avant, ...egales];
}

/** The KPIs of a table computed from its KPI key index, with the number of records counted. */
export interface IndicateursStockes {
  indicateurs: ValeurIndicateur[];
  nombre: number;
}

/**
 * The KPIs `calculerIndicateurs` gives over the table's ordinary records
 * (`formation` false) or its training records, computed from the KPI key
 * index without reading a record; null when the module's KPIs cannot be.
 * When the keys hold nothing but a status, the distinct keys are walked and
 * each is counted by the index; otherwise every key is walked.
 */
export async function lireIndicateursStockes(
  table: string,
  formation: boolean,
  base: BaseKalvor = baseParDefaut,
): Promise<IndicateursStockes | null> {
  const module = moduleDeTable(table);
  const champs = champsIndicateurs(module);
  if (!champs) return null;
  const t = base.tableFiches(table);
  const f = formation ? 1 : 0;
  // Arrays sort after numbers, so [f, []] bounds every key starting with f.
  const plage = () => t.where(CLE_INDICATEURS).between([f], [f, []]);
  // Every key this index holds was written by the store; the check only narrows the type.
  const lireCles = async (unique: boolean): Promise<CleIndicateurs[]> => {
    const cles: unknown[] = unique ? await plage().uniqueKeys() : await plage().keys();
    return cles.filter(estCleIndicateurs);
  };
  const cles = await base.transaction('r', t, async () => {
    if (champs.every((c) => c === 'statut')) {
      return await Promise.all(
        (await lireCles(true)).map(async (cle) => ({
          cle,
          nombre: await t.where(CLE_INDICATEURS).equals(cle).count(),
        })),
      );
    }
    return (await lireCles(false)).map((cle) => ({ cle, nombre: 1 }));
  });
  const fiches = fichesDeCles(module, cles);
  return { indicateurs: calculerIndicateurs(module, fiches), nombre: fiches.length };
}
