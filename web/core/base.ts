// The one local database: a table per module plus the system tables. Schema
// version 1 is the only version; the layout below is read by backups, the
// LAN snapshot and packages, so names and indexes must not drift.
import Dexie, { type Table } from 'dexie';
import { catalogueModules, definitionTableModule } from './catalogue';
import type { ValeursFiche } from './catalogue-types';
import type { Role } from '../types';

const IDENTIFIANT_PAQUET = 'com.kalvor.quorvane';
export const NOM_BASE = `kalvor_${IDENTIFIANT_PAQUET.replace(/[^A-Za-z0-9]/g, '_')}`;
export const VERSION_SCHEMA = 1;

export const SCHEMA_TABLES_SYSTEME = {
  comptes: 'id, identifiant, role, actif',
  parametres: 'cle',
  journal: 'id, horodatage, action, cible',
  meta: 'cle',
  formation: 'id, apprenant_id, module_id, etat',
} as const;

export interface EnveloppeFiche {
  id: string;
  op_uuid: string;
  version_enregistrement: number;
  cree_le: string;
  modifie_le: string;
  est_exemple: boolean;
  est_formation: boolean;
}

/** A stored module record: field values beside the envelope, unknown members kept. */
export type Fiche = ValeursFiche & EnveloppeFiche;

export type { Role };

export interface Compte {
  id: string;
  identifiant: string;
  nom_affiche?: string;
  nom_complet: string;
  role: Role;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex?: string;
  actif: boolean;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
  cree_le: string;
  [membre: string]: unknown;
}

export interface EntreeCleValeur<T = unknown> {
  cle: string;
  valeur: T;
}

export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

export interface ProgressionFormation {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: string;
  [membre: string]: unknown;
}

export function schemaBase(): Record<string, string> {
  const schema: Record<string, string> = { ...SCHEMA_TABLES_SYSTEME };
  for (const module of catalogueModules) schema[module.table] = definitionTableModule(module);
  return schema;
}

export class BaseKalvor extends Dexie {
  comptes!: Table<Compte, string>;
  parametres!: Table<EntreeCleValeur, string>;
  journal!: Table<EntreeJournal, string>;
  meta!: Table<EntreeCleValeur, string>;
  formation!: Table<ProgressionFormation, string>;

  /**
   * Tail of the queue of journal appends made outside the store's own
   * transactions: each waits for the previous one so two never read the
   * same last entry.
   */
  fileJournal: Promise<unknown> = Promise.resolve();

  constructor(nom: string = NOM_BASE) {
    super(nom);
    this.version(VERSION_SCHEMA).stores(schemaBase());
  }

  tableFiches(table: string): Table<Fiche, string> {
    return this.table<Fiche, string>(table);
  }
}

export const db = new BaseKalvor();

export type ResultatOuverture = { ok: true } | { ok: false; message: string };

/** Opens the store at boot; a refusal (private mode, full disk) becomes a French message. */
export async function ouvrirBase(base: BaseKalvor = db): Promise<ResultatOuverture> {
  try {
    if (!base.isOpen()) await base.open();
    return { ok: true };
  } catch (erreur) {
    const texte = erreur instanceof Error ? erreur.message : String(erreur);
    return { ok: false, message: `Ouverture de la base locale impossible : ${texte}.` };
  }
}
