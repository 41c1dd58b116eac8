// Teammates' answers to "will you be there?" for the matches still to play
// and the sessions planned. Each answer is a record of its own, keyed by the
// event and the account, never a member of the match: twenty phones
// answering the same match write twenty different records and never meet.
// The account comes from the LAN server's session, never from the phone's
// words; the store checks it again against its own accounts.
import {
  db as baseParDefaut,
  SCHEMA_DISPONIBILITES,
  TABLE_DISPONIBILITES,
  type BaseKalvor,
  type Compte,
  type Disponibilite,
  type Fiche,
  type ReponseDisponibilite,
} from './base';
import { STATUT_A_DISPUTER } from './catalogue-outils';
import { ajouterJournalDansTransaction } from './journal-stockage';

export {
  SCHEMA_DISPONIBILITES,
  TABLE_DISPONIBILITES,
  type Disponibilite,
  type ReponseDisponibilite,
};
export const ACTION_DISPONIBILITE = 'DISPONIBILITE_REPONSE';
export const ACTION_LIEN_JOUEUR = 'LIEN_COMPTE_JOUEUR';
/** Meta key of the account → player sheet links set in the team screen. */
export const CLE_LIENS_JOUEURS = 'liens_comptes_joueurs';
export const NOTE_MAX_CARACTERES = 140;

export const TABLE_MATCHS = 'matchs_tournois_foot';
export const TABLE_SEANCES = 'seances_entrainement_foot';
export const TABLE_JOUEURS = 'joueurs_quorvane';
export const STATUT_PROGRAMMEE = 'Programmée';

/** The events one may answer for: the status that keeps them open and their date member. */
export const EVENEMENTS_OUVERTS: Readonly<
  Record<string, { statut: string; champDate: string; libelle: string }>
> = Object.freeze({
  [TABLE_MATCHS]: { statut: STATUT_A_DISPUTER, champDate: 'date_match', libelle: 'Match' },
  [TABLE_SEANCES]: { statut: STATUT_PROGRAMMEE, champDate: 'date_seance', libelle: 'Séance' },
});

export const REPONSES_DISPONIBILITE: readonly ReponseDisponibilite[] = [
  'present',
  'absent',
  'incertain',
];
export const LIBELLES_REPONSE: Readonly<Record<ReponseDisponibilite, string>> = Object.freeze({
  present: 'Présent',
  absent: 'Absent',
  incertain: 'Incertain',
});

export const MESSAGES_DISPONIBILITE = Object.freeze({
  evenementIntrouvable:
    "Événement introuvable sur l'appareil maître : il a peut-être été supprimé.",
  evenementFerme:
    "Cet événement n'attend plus de réponse : le match est joué ou la séance n'est plus programmée.",
  evenementPasse: 'Cet événement est passé : la réponse n’est plus possible.',
  reponseInconnue: 'Réponse inconnue : choisissez Présent, Absent ou Incertain.',
  tableInconnue: 'Seuls les matchs et les séances attendent une réponse.',
  compteInconnu: "Compte inconnu ou désactivé sur l'appareil maître.",
  compteDifferent: 'Réponse refusée : un compte ne répond que pour lui-même.',
  noteTropLongue: `Note trop longue : ${NOTE_MAX_CARACTERES} caractères au plus.`,
});

export function cleDisponibilite(table: string, evenementId: string, compteId: string): string {
  return `${table}:${evenementId}:${compteId}`;
}

function texte(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

/** "JJ/MM/AAAA" as a comparable day number (AAAAMMJJ), null when it is not such a date. */
export function jourDe(date: unknown): number | null {
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(texte(date).trim());
  if (!m) return null;
  const [j, mo, a] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (mo < 1 || mo > 12 || j < 1 || j > 31) return null;
  return a * 10000 + mo * 100 + j;
}

export function jourLocal(instant: Date): number {
  return instant.getFullYear() * 10000 + (instant.getMonth() + 1) * 100 + instant.getDate();
}

/** Why the event takes no answer today, or null when it does. */
export function motifEvenementFerme(
  table: string,
  evenement: Record<string, unknown> | undefined,
  aujourdhui: number,
): string | null {
  const regle = EVENEMENTS_OUVERTS[table];
  if (!regle) return MESSAGES_DISPONIBILITE.tableInconnue;
  if (!evenement || evenement.est_formation === true) {
    return MESSAGES_DISPONIBILITE.evenementIntrouvable;
  }
  if (evenement.statut !== regle.statut) return MESSAGES_DISPONIBILITE.evenementFerme;
  const jour = jourDe(evenement[regle.champDate]);
  // An event without a readable date stays open: nothing says it has passed.
  if (jour !== null && jour < aujourdhui) return MESSAGES_DISPONIBILITE.evenementPasse;
  return null;
}

/** The note as kept: trimmed, at most `NOTE_MAX_CARACTERES` characters. */
export function noteNettoyee(note: unknown): string {
  return Array.from(texte(note).trim()).slice(0, NOTE_MAX_CARACTERES).join('');
}

export function nomAfficheCompte(compte: Partial<Compte> | undefined): string {
  if (!compte) return '';
  return (
    texte(compte.nom_affiche).trim() ||
    texte(compte.nom_complet).trim() ||
    texte(compte.identifiant).trim()
  );
}

export interface ContexteReponse {
  /** The account the LAN server's session named, found in this store by its sign-in name. */
  compte: Compte | undefined;
  evenement: Record<string, unknown> | undefined;
  /** What the store holds for the same event and account. */
  existante: Disponibilite | undefined;
  aujourdhui: number;
}

export type IssueReponse =
  | { statut: 'ecrite'; disponibilite: Disponibilite }
  /** An older answer than the one held (arrived late): nothing changes. */
  | { statut: 'depassee' }
  | { statut: 'refusee'; motif: string };

/**
 * The store's rule for one answer pulled from the LAN server. `m` is the
 * queued change: `utilisateur` and `compte_id` are the server's, taken from
 * the session; `record` is the answer the server built.
 */
export function jugerReponse(m: Record<string, unknown>, c: ContexteReponse): IssueReponse {
  const r = estObjet(m.record) ? m.record : {};
  const table = texte(r.evenement_table);
  const evenementId = texte(r.evenement_id);
  const compteId = texte(r.compte_id);
  if (!c.compte || c.compte.actif === false) {
    return { statut: 'refusee', motif: MESSAGES_DISPONIBILITE.compteInconnu };
  }
  // The session's account, the record's and the key's must all be the same.
  if (
    compteId !== c.compte.id ||
    texte(m.compte_id) !== c.compte.id ||
    texte(r.id) !== cleDisponibilite(table, evenementId, compteId)
  ) {
    return { statut: 'refusee', motif: MESSAGES_DISPONIBILITE.compteDifferent };
  }
  const reponse = texte(r.reponse) as ReponseDisponibilite;
  if (!REPONSES_DISPONIBILITE.includes(reponse)) {
    return { statut: 'refusee', motif: MESSAGES_DISPONIBILITE.reponseInconnue };
  }
  const ferme = motifEvenementFerme(table, c.evenement, c.aujourdhui);
  if (ferme) return { statut: 'refusee', motif: ferme };
  const reponduLe = texte(r.repondu_le) || new Date(0).toISOString();
  if (c.existante && c.existante.repondu_le > reponduLe) return { statut: 'depassee' };
  return {
    statut: 'ecrite',
    disponibilite: {
      ...r,
      id: texte(r.id),
      evenement_table: table,
      evenement_id: evenementId,
      compte_id: compteId,
      identifiant: c.compte.identifiant,
      nom_compte: nomAfficheCompte(c.compte) || texte(r.nom_compte),
      reponse,
      note: noteNettoyee(r.note),
      repondu_le: reponduLe,
      op_uuid: texte(m.op_uuid) || texte(r.op_uuid),
      version_enregistrement: (c.existante?.version_enregistrement ?? 0) + 1,
    },
  };
}

/**
 * Applies one answer inside a transaction covering the answers, the
 * accounts, both event tables, the journal and `meta`. A refusal is
 * returned for the caller to journal; nothing is written then.
 */
export async function appliquerReponseDansTransaction(
  base: BaseKalvor,
  m: Record<string, unknown>,
  maintenant: Date = new Date(),
): Promise<IssueReponse> {
  const r = estObjet(m.record) ? m.record : {};
  const table = texte(r.evenement_table);
  const utilisateur = texte(m.utilisateur);
  const compte = utilisateur
    ? await base.comptes.where('identifiant').equals(utilisateur).first()
    : undefined;
  const evenement = EVENEMENTS_OUVERTS[table]
    ? await base.tableFiches(table).get(texte(r.evenement_id))
    : undefined;
  const existante = await base.disponibilites.get(texte(r.id));
  const issue = jugerReponse(m, {
    compte,
    evenement,
    existante,
    aujourdhui: jourLocal(maintenant),
  });
  if (issue.statut !== 'ecrite') return issue;
  await base.disponibilites.put(issue.disponibilite);
  const d = issue.disponibilite;
  await ajouterJournalDansTransaction(
    base,
    utilisateur,
    ACTION_DISPONIBILITE,
    `${TABLE_DISPONIBILITES}:${d.id}`,
    `evenement=${d.evenement_table}:${d.evenement_id};reponse=${d.reponse};version=${d.version_enregistrement};op=${d.op_uuid}`,
  );
  return issue;
}

export function tablesReponse(base: BaseKalvor) {
  return [
    base.disponibilites,
    base.comptes,
    base.tableFiches(TABLE_MATCHS),
    base.tableFiches(TABLE_SEANCES),
    base.journal,
    base.meta,
  ];
}

export function lireDisponibilites(base: BaseKalvor = baseParDefaut): Promise<Disponibilite[]> {
  return base.disponibilites.toArray();
}

/** What a backup or a package carries: well-formed answers only, defaults filled. */
export function restaurerDisponibilites(brut: unknown): Disponibilite[] {
  if (!Array.isArray(brut)) return [];
  const parCle = new Map<string, Disponibilite>();
  for (const d of brut) {
    if (!estObjet(d)) continue;
    const table = texte(d.evenement_table);
    const evenementId = texte(d.evenement_id);
    const compteId = texte(d.compte_id);
    const reponse = texte(d.reponse) as ReponseDisponibilite;
    if (!table || !evenementId || !compteId || !REPONSES_DISPONIBILITE.includes(reponse)) continue;
    const id = cleDisponibilite(table, evenementId, compteId);
    if (texte(d.id) !== id) continue;
    const version = typeof d.version_enregistrement === 'number' ? d.version_enregistrement : 1;
    parCle.set(id, {
      ...d,
      id,
      evenement_table: table,
      evenement_id: evenementId,
      compte_id: compteId,
      identifiant: texte(d.identifiant),
      nom_compte: texte(d.nom_compte),
      reponse,
      note: noteNettoyee(d.note),
      repondu_le: texte(d.repondu_le),
      op_uuid: texte(d.op_uuid),
      version_enregistrement: Number.isSafeInteger(version) && version > 0 ? version : 1,
    });
  }
  return [...parCle.values()];
}

/** Of two answers for the same event and account, the one kept: the later. */
export function reponseRetenue(a: Disponibilite, b: Disponibilite): Disponibilite {
  if (a.repondu_le !== b.repondu_le) return a.repondu_le > b.repondu_le ? a : b;
  return b.version_enregistrement > a.version_enregistrement ? b : a;
}

/**
 * Lays received answers over the stored ones, inside the caller's
 * transaction covering the answers: each key keeps its later answer.
 * Returns how many were written.
 */
export async function fusionnerDisponibilites(
  base: BaseKalvor,
  recues: readonly Disponibilite[],
): Promise<number> {
  if (recues.length === 0) return 0;
  const locales = await base.disponibilites.bulkGet(recues.map((d) => d.id));
  const aEcrire = recues.filter((d, i) => {
    const locale = locales[i];
    return !locale || (reponseRetenue(locale, d) === d && locale.repondu_le !== d.repondu_le);
  });
  if (aEcrire.length > 0) await base.disponibilites.bulkPut(aEcrire);
  return aEcrire.length;
}

export type LiensJoueurs = Record<string, string>;

export async function lireLiensJoueurs(base: BaseKalvor = baseParDefaut): Promise<LiensJoueurs> {
  try {
    const valeur = (await base.meta.get(CLE_LIENS_JOUEURS))?.valeur;
    if (!estObjet(valeur)) return {};
    return Object.fromEntries(
      Object.entries(valeur).filter((e): e is [string, string] => typeof e[1] === 'string'),
    );
  } catch {
    return {};
  }
}

/** Links an account to its player's sheet (`null`: unlinks it), journalled with the change. */
export async function lierCompteJoueur(
  compteId: string,
  joueurId: string | null,
  utilisateur: string,
  base: BaseKalvor = baseParDefaut,
): Promise<LiensJoueurs> {
  return base.transaction('rw', [base.meta, base.journal], async () => {
    const liens = { ...(await lireLiensJoueurs(base)) };
    if (joueurId) liens[compteId] = joueurId;
    else delete liens[compteId];
    await base.meta.put({ cle: CLE_LIENS_JOUEURS, valeur: liens });
    await ajouterJournalDansTransaction(
      base,
      utilisateur,
      ACTION_LIEN_JOUEUR,
      `comptes:${compteId}`,
      `joueur=${joueurId ?? 'aucun'}`,
    );
    return liens;
  });
}

export interface PersonneReponse {
  nom: string;
  note: string;
  compte_id: string;
}

export type ResumeDisponibilites = Record<ReponseDisponibilite, PersonneReponse[]>;

/**
 * The name shown for an answer: the linked player's, else the account's
 * display name, else the name it had when it answered. A link to a player
 * deleted since falls back the same way.
 */
export function nomRepondant(
  d: Disponibilite,
  comptes: ReadonlyMap<string, Compte>,
  liens: LiensJoueurs,
  joueurs: ReadonlyMap<string, Fiche>,
): string {
  const joueur = liens[d.compte_id] ? joueurs.get(liens[d.compte_id]) : undefined;
  const nomJoueur = joueur ? texte(joueur.nom_surnom).trim() : '';
  return (
    nomJoueur ||
    nomAfficheCompte(comptes.get(d.compte_id)) ||
    d.nom_compte ||
    d.identifiant ||
    'Coéquipier'
  );
}

/** The answers of one event, by kind, names in alphabetical order. */
export function resumerDisponibilites(
  reponses: readonly Disponibilite[],
  comptes: ReadonlyMap<string, Compte>,
  liens: LiensJoueurs,
  joueurs: ReadonlyMap<string, Fiche>,
): ResumeDisponibilites {
  const resume: ResumeDisponibilites = { present: [], absent: [], incertain: [] };
  for (const d of reponses) {
    if (!REPONSES_DISPONIBILITE.includes(d.reponse)) continue;
    resume[d.reponse].push({
      nom: nomRepondant(d, comptes, liens, joueurs),
      note: d.note,
      compte_id: d.compte_id,
    });
  }
  for (const r of REPONSES_DISPONIBILITE) {
    resume[r].sort((a, b) => a.nom.localeCompare(b.nom, 'fr'));
  }
  return resume;
}

/** Everything the desktop needs to name the answers, read together. */
export interface VueDisponibilites {
  reponses: Disponibilite[];
  comptes: Map<string, Compte>;
  liens: LiensJoueurs;
  joueurs: Map<string, Fiche>;
  /** The matches and sessions (training records left out), by table. */
  evenements: Record<string, Fiche[]>;
}

export function lireVueDisponibilites(
  base: BaseKalvor = baseParDefaut,
): Promise<VueDisponibilites> {
  const joueurs = base.tableFiches(TABLE_JOUEURS);
  const matchs = base.tableFiches(TABLE_MATCHS);
  const seances = base.tableFiches(TABLE_SEANCES);
  return base.transaction(
    'r',
    [base.disponibilites, base.comptes, base.meta, joueurs, matchs, seances],
    async () => {
      const reelles = (fiches: Fiche[]) => fiches.filter((f) => f.est_formation !== true);
      return {
        reponses: await base.disponibilites.toArray(),
        comptes: new Map((await base.comptes.toArray()).map((c) => [c.id, c])),
        liens: await lireLiensJoueurs(base),
        joueurs: new Map(reelles(await joueurs.toArray()).map((f) => [f.id, f])),
        evenements: {
          [TABLE_MATCHS]: reelles(await matchs.toArray()),
          [TABLE_SEANCES]: reelles(await seances.toArray()),
        },
      };
    },
  );
}

/**
 * The roster's real players by id, for the account links: all of them, or
 * with `ids` only those (the ones a committed change touched; a deleted one
 * comes back as `null`, so the caller drops it).
 */
export async function lireJoueursLiens(
  ids?: readonly string[],
  base: BaseKalvor = baseParDefaut,
): Promise<Map<string, Fiche | null>> {
  const joueurs = base.tableFiches(TABLE_JOUEURS);
  const reelle = (f: Fiche | undefined): f is Fiche => !!f && f.est_formation !== true;
  if (!ids) {
    return new Map((await joueurs.toArray()).filter(reelle).map((f) => [f.id, f]));
  }
  const lues = await joueurs.bulkGet([...ids]);
  return new Map(ids.map((id, i) => [id, reelle(lues[i]) ? lues[i]! : null]));
}

/** The answers of one event in a read view. */
export function resumeEvenement(
  vue: VueDisponibilites,
  table: string,
  evenementId: string,
): ResumeDisponibilites {
  return resumerDisponibilites(
    vue.reponses.filter((d) => d.evenement_table === table && d.evenement_id === evenementId),
    vue.comptes,
    vue.liens,
    vue.joueurs,
  );
}

/** Tables whose change can change what the answers' views show. */
export const TABLES_VUE_DISPONIBILITES: readonly string[] = [
  TABLE_DISPONIBILITES,
  'comptes',
  'meta',
  TABLE_JOUEURS,
  TABLE_MATCHS,
  TABLE_SEANCES,
];
