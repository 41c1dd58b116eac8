// The one local database: a table per module plus the system tables. The
// layout below is read by backups, the LAN snapshot and packages, so names
// and indexes must not drift; a new index means a new schema version.
import Dexie, { type Table, type Transaction } from 'dexie';
import { catalogueModules, definitionTableModule } from './catalogue';
import type { DefinitionModule, ValeursFiche } from './catalogue-types';
import { CLE_INDICATEURS, cleIndicateurs, memesCles } from './cle-indicateurs';
import { CLE_TRI_DEFAUT, cleTriDefaut } from './cle-tri';
import { APPLICATION, type Role } from '../types';
import { estObjet, texteErreur } from '../commun';

const IDENTIFIANT_PAQUET = APPLICATION.identifiantPaquet;
export const NOM_BASE = `kalvor_${IDENTIFIANT_PAQUET.replace(/[^A-Za-z0-9]/g, '_')}`;
export const VERSION_SCHEMA = 7;

/**
 * IndexedDB never indexes a boolean, so the `est_formation` index holds no
 * record at all. Training records therefore also carry this member (1), set
 * on every write from `est_formation` and hidden from every read; its index
 * holds the training records alone and counts them without reading any.
 */
export const CLE_INDICE_FORMATION = 'indice_formation';

export const SCHEMA_TABLES_SYSTEME = {
  comptes: 'id, identifiant, role, actif',
  parametres: 'cle',
  journal: 'id, horodatage, action, cible',
  meta: 'cle',
  formation: 'id, apprenant_id, module_id, etat',
} as const;

/** Collaborators' changes received from the LAN server, by `op_uuid` (from version 5). */
export const SCHEMA_BOITE_RECEPTION = 'op_uuid, ordre, [etat+ordre]';
/**
 * Meta key of the account and invitation lists received from the LAN
 * server; before version 5 it also held the waiting changes as one array.
 */
export const CLE_BOITE_RECEPTION = 'boite_reception_wifi';

/** Teammates' answers for the coming matches and sessions (from version 7). */
export const TABLE_DISPONIBILITES = 'disponibilites';
export const SCHEMA_DISPONIBILITES = 'id, [evenement_table+evenement_id], compte_id';

export type ReponseDisponibilite = 'present' | 'absent' | 'incertain';

/** One account's answer for one event: a record of its own, keyed by both. */
export interface Disponibilite {
  id: string;
  evenement_table: string;
  evenement_id: string;
  compte_id: string;
  /** The account's sign-in name when it answered, for a journal reader. */
  identifiant: string;
  /** The account's display name when it answered: the name kept if the account goes. */
  nom_compte: string;
  reponse: ReponseDisponibilite;
  note: string;
  /** Instant the LAN server took the answer; the later one wins. */
  repondu_le: string;
  op_uuid: string;
  version_enregistrement: number;
  [membre: string]: unknown;
}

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
  /** Absent on entries written before their fields carried their length. */
  version_chaine?: number;
}

/**
 * One change received from the LAN server: waiting (`recue`) until the
 * store applies or refuses it, then kept (`traitee`, without its content)
 * so that the same change offered again is recognised.
 */
export interface LigneBoiteReception {
  op_uuid: string;
  /** Arrival order, counted by this store. */
  ordre: number;
  etat: 'recue' | 'traitee';
  recue_le: string;
  /** "appliquee" or "refusee", once dealt with. */
  issue?: string;
  mutation: Record<string, unknown>;
}

export interface ProgressionFormation {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: string;
  [membre: string]: unknown;
}

/**
 * Store definitions of a schema version: 2 adds the training index to module
 * tables, 3 the index of each module's default sort key, 4 the KPI key index,
 * 5 the inbox of the LAN server's changes as a table of its own; 6 changes no
 * index, only what the cash KPI keys hold; 7 adds the teammates' answers.
 */
export function schemaBase(version: number = VERSION_SCHEMA): Record<string, string> {
  const schema: Record<string, string> = { ...SCHEMA_TABLES_SYSTEME };
  if (version >= 5) schema.boite_reception = SCHEMA_BOITE_RECEPTION;
  if (version >= 7) schema[TABLE_DISPONIBILITES] = SCHEMA_DISPONIBILITES;
  for (const module of catalogueModules) {
    let index = definitionTableModule(module);
    if (version >= 2) index += `, ${CLE_INDICE_FORMATION}`;
    if (version >= 3) index += `, ${CLE_TRI_DEFAUT}`;
    if (version >= 4) index += `, ${CLE_INDICATEURS}`;
    schema[module.table] = index;
  }
  return schema;
}

/**
 * The stored form of a record: the training index member follows
 * `est_formation`, the sort key the default sort column, the KPI key the
 * members the KPIs read.
 */
export function avecMembresIndex(module: DefinitionModule, valeur: unknown): unknown {
  if (!valeur || typeof valeur !== 'object') return valeur;
  const fiche = valeur as Record<string, unknown>;
  const formation = fiche.est_formation === true;
  const cle = cleTriDefaut(module, fiche);
  const indicateurs = cleIndicateurs(module, fiche);
  if (
    formation === (fiche[CLE_INDICE_FORMATION] === 1) &&
    fiche[CLE_TRI_DEFAUT] === cle &&
    memesCles(fiche[CLE_INDICATEURS], indicateurs)
  ) {
    return valeur;
  }
  const copie: Record<string, unknown> = { ...fiche, [CLE_TRI_DEFAUT]: cle };
  if (formation) copie[CLE_INDICE_FORMATION] = 1;
  else delete copie[CLE_INDICE_FORMATION];
  if (indicateurs) copie[CLE_INDICATEURS] = indicateurs;
  else delete copie[CLE_INDICATEURS];
  return copie;
}

function sansMembresIndex<T>(valeur: T): T {
  if (
    !valeur ||
    typeof valeur !== 'object' ||
    !(CLE_INDICE_FORMATION in valeur || CLE_TRI_DEFAUT in valeur || CLE_INDICATEURS in valeur)
  ) {
    return valeur;
  }
  // Copied member by member rather than spread then deleted: a deletion
  // would leave every record of a list in the engine's slow object form.
  const source = valeur as Record<string, unknown>;
  const copie: Record<string, unknown> = {};
  for (const cle of Object.keys(source)) {
    if (cle !== CLE_INDICE_FORMATION && cle !== CLE_TRI_DEFAUT && cle !== CLE_INDICATEURS) {
      copie[cle] = source[cle];
    }
  }
  return copie as T;
}

/**
 * An inbox stored the earlier way, as rows of the table in its order, and
 * what stays under the meta key (the lists; undefined when there are none).
 */
export function deplacerBoiteAncienne(
  valeur: unknown,
  maintenant: string,
): { lignes: LigneBoiteReception[]; reste: Record<string, unknown> | undefined } {
  const brut = estObjet(valeur) ? valeur : {};
  const lignes: LigneBoiteReception[] = [];
  const vues = new Set<string>();
  for (const e of Array.isArray(brut.entrees) ? brut.entrees : []) {
    if (!estObjet(e) || typeof e.cle !== 'string' || e.cle === '' || !estObjet(e.mutation))
      continue;
    if (vues.has(e.cle)) continue;
    vues.add(e.cle);
    lignes.push({
      op_uuid: e.cle,
      ordre: lignes.length + 1,
      etat: 'recue',
      recue_le: maintenant,
      mutation: e.mutation,
    });
  }
  const comptes = Array.isArray(brut.comptes_maj) ? brut.comptes_maj : null;
  const invitations = Array.isArray(brut.invitations_maj) ? brut.invitations_maj : null;
  const reste =
    comptes || invitations ? { comptes_maj: comptes, invitations_maj: invitations } : undefined;
  return { lignes, reste };
}

/** Runs an upgrade step over every record of every module table. */
async function modifierFichesModules(
  tx: Transaction,
  etape: (module: DefinitionModule, fiche: Record<string, unknown>) => void,
): Promise<void> {
  for (const module of catalogueModules) {
    await tx
      .table(module.table)
      .toCollection()
      .modify((fiche: Record<string, unknown>) => etape(module, fiche));
  }
}

export class BaseKalvor extends Dexie {
  comptes!: Table<Compte, string>;
  parametres!: Table<EntreeCleValeur, string>;
  journal!: Table<EntreeJournal, string>;
  meta!: Table<EntreeCleValeur, string>;
  formation!: Table<ProgressionFormation, string>;
  boiteReception!: Table<LigneBoiteReception, string>;
  disponibilites!: Table<Disponibilite, string>;

  /**
   * Tail of the queue of journal appends made outside the store's own
   * transactions: each waits for the previous one so two never read the
   * same last entry.
   */
  fileJournal: Promise<unknown> = Promise.resolve();

  constructor(nom: string = NOM_BASE) {
    super(nom);
    this.version(1).stores(schemaBase(1));
    // Existing records keep every value; training records gain the index member.
    this.version(2)
      .stores(schemaBase(2))
      .upgrade((tx) =>
        modifierFichesModules(tx, (_module, fiche) => {
          if (fiche.est_formation === true) fiche[CLE_INDICE_FORMATION] = 1;
        }),
      );
    // Existing records keep every value and gain their default-sort key.
    this.version(3)
      .stores(schemaBase(3))
      .upgrade((tx) =>
        modifierFichesModules(tx, (module, fiche) => {
          fiche[CLE_TRI_DEFAUT] = cleTriDefaut(module, fiche);
        }),
      );
    // Existing records keep every value and gain their KPI key.
    this.version(4)
      .stores(schemaBase(4))
      .upgrade((tx) =>
        modifierFichesModules(tx, (module, fiche) => {
          const cle = cleIndicateurs(module, fiche);
          if (cle) fiche[CLE_INDICATEURS] = cle;
        }),
      );
    // An inbox kept as one array under a meta key moves, in its order, into
    // the table; the account and invitation lists stay under that key.
    this.version(5)
      .stores(schemaBase(5))
      .upgrade(async (tx) => {
        const meta = tx.table<EntreeCleValeur, string>('meta');
        const ligne = await meta.get(CLE_BOITE_RECEPTION);
        if (!ligne) return;
        const { lignes, reste } = deplacerBoiteAncienne(ligne.valeur, new Date().toISOString());
        if (lignes.length > 0) await tx.table('boite_reception').bulkPut(lignes);
        if (reste) await meta.put({ cle: CLE_BOITE_RECEPTION, valeur: reste });
        else await meta.delete(CLE_BOITE_RECEPTION);
      });
    // The cash KPIs tell receipts from spending: every stored key gains the
    // motive and the payment mode, which the earlier keys lacked.
    this.version(6)
      .stores(schemaBase(6))
      .upgrade((tx) =>
        modifierFichesModules(tx, (module, fiche) => {
          const cle = cleIndicateurs(module, fiche);
          if (cle) fiche[CLE_INDICATEURS] = cle;
          else delete fiche[CLE_INDICATEURS];
        }),
      );
    // A new table beside the others: every stored record stays as it is.
    this.version(7).stores(schemaBase(7));
    this.boiteReception = this.table('boite_reception');
    this.disponibilites = this.table(TABLE_DISPONIBILITES);
    const modulesParTable = new Map(catalogueModules.map((m) => [m.table, m]));
    // Every write path (save, batch, restore, examples, upgrade) goes through here.
    this.use({
      stack: 'dbcore',
      name: 'membres-index',
      create: (bas) => ({
        ...bas,
        table: (nomTable) => {
          const table = bas.table(nomTable);
          const module = modulesParTable.get(nomTable);
          if (!module) return table;
          return {
            ...table,
            mutate: (requete) =>
              requete.type === 'put' || requete.type === 'add'
                ? table.mutate({
                    ...requete,
                    values: requete.values.map((v) => avecMembresIndex(module, v)),
                  })
                : table.mutate(requete),
          };
        },
      }),
    });
    for (const table of modulesParTable.keys()) this.table(table).hook('reading', sansMembresIndex);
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
    const texte = texteErreur(erreur);
    return { ok: false, message: `Ouverture de la base locale impossible : ${texte}.` };
  }
}
