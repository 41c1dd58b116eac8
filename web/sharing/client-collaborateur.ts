// The collaborator device once signed in: its team session, the shared
// tables read from the principal device, the mutations it sends, the draft
// queue replayed when the network returns, sign-out and revocation. One
// instance per page; the module views receive `source()` in place of the
// local store.
import {
  TABLE_DISPONIBILITES,
  TABLES_PARTAGEES,
  versionSuivante,
  type DefinitionModule,
  type Disponibilite,
  type ValeursFiche,
} from '../core';
import {
  envoyerDisponibilite,
  MESSAGES_REPONSE_TELEPHONE,
  type DemandeDisponibilite,
  type IssueDisponibilite,
} from './disponibilite-telephone';
import {
  MESSAGE_ARRIERE_PLAN_COLLABORATEUR,
  MESSAGE_EXPIRATION_COLLABORATEUR,
  uuid,
} from '../security';
import { versionDe, type ChoixConflit, type ConflitSync } from '../backup';
import {
  ajouterBrouillon,
  brouillonDeFiche,
  fusionnerAvecBrouillon,
  idFiche,
  lireFileBrouillons,
  poserBrouillons,
  retirerBrouillons,
  retirerBrouillonsRegles,
  retirerUpsertsFiche,
  type MutationCollaborateur,
  type StockageCle,
} from './brouillons';
import { requeteLan, texteMembre, type FetchLan, type ReponseLan } from './http-lan';
import { avisPourRefus, estOpAcceptee, retenirOpAcceptee, type AvisRefus } from './refus-mutations';

export const CLE_TOKEN_COLLABORATEUR = 'kalvor-wifi-secondary-token';
/** Name of the performance measure of one snapshot refresh. */
export const MESURE_RAFRAICHISSEMENT = 'kalvor-rafraichissement-equipe';
export const PERIODE_COLLABORATEUR_MS = 4000;

export const MESSAGES_COLLABORATEUR = Object.freeze({
  sessionExpiree: 'Session expirée ou révoquée par le Propriétaire.',
  reseauInaccessible: 'Réseau Wi-Fi temporairement inaccessible.',
  sessionInactive: 'Session Wi-Fi non active.',
  sessionRevoquee: 'Session révoquée ou expirée.',
  roleRefuse: 'Action refusée pour votre rôle.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  horsLigne:
    'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
  delaiDepasse:
    "L'appareil maître n'a pas répondu à temps : opération mise en brouillon local et sera synchronisée dès qu'il répondra.",
  refus: "Action refusée par l'appareil maître.",
  suppressionRefusee: "Suppression refusée par l'appareil maître.",
  formation: "Mode formation : les fiches d'exercice ne sont pas envoyées à l'appareil maître.",
});

export type CauseDeconnexion = 'bouton' | 'inactivite' | 'arriere-plan';

export const MESSAGES_DECONNEXION: Readonly<Record<CauseDeconnexion, string>> = Object.freeze({
  bouton: "Vous avez été déconnecté de l'équipe.",
  inactivite: MESSAGE_EXPIRATION_COLLABORATEUR,
  'arriere-plan': MESSAGE_ARRIERE_PLAN_COLLABORATEUR,
});

export interface DependancesCollaborateur {
  stockageLocal: StockageCle;
  stockageSession: StockageCle;
  /** Lays a received organisation identity over its defaults. */
  structureAvecDefauts: (recue: unknown) => unknown;
  /** Appends network conflicts to the shell's conflict queue. */
  ajouterConflits: (conflits: ConflitSync[]) => void;
  fetchLan?: FetchLan;
}

export interface EtatCollaborateur {
  token: string | null;
  compte: Record<string, unknown> | null;
  structure: unknown;
  tables: Record<string, ValeursFiche[]>;
  comptages: Record<string, number>;
  enLigne: boolean;
  brouillons: number;
  /** Shown on the join screen after a sign-out, a revocation or a failed resume. */
  messageRejoindre: string;
  /** This device's accepted changes the principal device set aside, until closed. */
  avisRefus: readonly AvisRefus[];
}

export type ReponseMutation =
  | { ok: true; record: ValeursFiche; message?: string; horsLigne?: boolean }
  | { ok: false; message: string; conflit?: boolean };

type Classement = 'reseau' | 'revoque' | 'interdit' | 'conflit' | 'accepte' | 'refuse';

/** What an answer to a mutation means; a body that is not JSON is a network failure. */
function classer(r: ReponseLan): Classement {
  if (r.reseau) return 'reseau';
  if (r.statut === 401) return 'revoque';
  if (r.statut === 403) return 'interdit';
  if (r.statut === 409) return 'conflit';
  if (!r.json) return 'reseau';
  return r.json.ok === true ? 'accepte' : 'refuse';
}

function json(r: ReponseLan): Record<string, unknown> | null {
  return r.reseau ? null : r.json;
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

function tablesVides(): Record<string, ValeursFiche[]> {
  return Object.fromEntries(TABLES_PARTAGEES.map((t) => [t, [] as ValeursFiche[]]));
}

function compter(tables: Record<string, ValeursFiche[]>): Record<string, number> {
  return Object.fromEntries(Object.entries(tables).map(([t, l]) => [t, l.length]));
}

/** The version a record carries, -1 when it carries none. */
function versionFiche(fiche: unknown): number {
  const v = estObjet(fiche) ? fiche.version_enregistrement : undefined;
  return typeof v === 'number' && Number.isSafeInteger(v) && v >= 0 ? v : -1;
}

/** What the server does to its copy for an accepted change, done to this device's copy. */
function appliquerAccepte(
  tables: Record<string, ValeursFiche[]>,
  mutation: MutationCollaborateur,
  stockee: ValeursFiche | null,
): Record<string, ValeursFiche[]> {
  const liste = tables[mutation.table];
  if (!liste) return tables;
  if (mutation.type === 'delete') {
    const id = String(mutation.id ?? '');
    return { ...tables, [mutation.table]: liste.filter((f) => String(f.id) !== id) };
  }
  if (!stockee) return tables;
  const id = String(stockee.id ?? '');
  const position = liste.findIndex((f) => String(f.id) === id);
  return {
    ...tables,
    [mutation.table]:
      position >= 0 ? liste.map((f, i) => (i === position ? stockee : f)) : [...liste, stockee],
  };
}

/** Members of a queued draft that only this device reads. */
function pourLeServeur(mutation: MutationCollaborateur): MutationCollaborateur {
  const { ops_absorbes: _interne, ...envoi } = mutation;
  return envoi;
}

export class ClientCollaborateur {
  private etatCourant: EtatCollaborateur;
  // The server's copy as this device last knew it, before the drafts are
  // laid over it, and the validator and revision it was read at.
  private tablesServeur: Record<string, ValeursFiche[]> = tablesVides();
  private validateur = '';
  private revisionLue: number | null = null;
  // Moves whenever this device changes `tablesServeur` itself, so a read
  // that started before such a change does not lay its older copy over it.
  private generation = 0;
  private minuterie: ReturnType<typeof setInterval> | null = null;
  private ticEnCours = false;
  private readonly ecouteurs = new Set<(etat: EtatCollaborateur) => void>();

  constructor(private readonly d: DependancesCollaborateur) {
    this.etatCourant = {
      token: null,
      compte: null,
      structure: d.structureAvecDefauts(undefined),
      tables: tablesVides(),
      comptages: compter(tablesVides()),
      enLigne: true,
      brouillons: lireFileBrouillons(d.stockageLocal).length,
      messageRejoindre: '',
      avisRefus: [],
    };
  }

  get etat(): EtatCollaborateur {
    return this.etatCourant;
  }

  ecouter(rappel: (etat: EtatCollaborateur) => void): () => void {
    this.ecouteurs.add(rappel);
    return () => this.ecouteurs.delete(rappel);
  }

  private maj(changement: Partial<EtatCollaborateur>): void {
    const suivant = { ...this.etatCourant, ...changement };
    if (changement.tables) suivant.comptages = compter(changement.tables);
    suivant.brouillons = lireFileBrouillons(this.d.stockageLocal).length;
    this.etatCourant = suivant;
    for (const rappel of this.ecouteurs) rappel(suivant);
  }

  /** The shared tables as shown: the server's copy with the queued drafts laid over it. */
  private tablesAffichees(): Record<string, ValeursFiche[]> {
    return poserBrouillons(this.tablesServeur, lireFileBrouillons(this.d.stockageLocal));
  }

  /** Takes a full snapshot answer as the server's copy; gives the state change to make. */
  private prendreSnapshot(
    j: Record<string, unknown>,
    validateur: string,
  ): Partial<EtatCollaborateur> {
    const source = estObjet(j.tables) ? j.tables : {};
    const liste: Record<string, ValeursFiche[]> = {};
    for (const table of TABLES_PARTAGEES) {
      const recue = source[table];
      liste[table] = Array.isArray(recue) ? recue.filter(estObjet) : [];
    }
    this.tablesServeur = liste;
    this.validateur = validateur;
    this.revisionLue =
      typeof j.revision === 'number' && Number.isSafeInteger(j.revision) ? j.revision : null;
    this.generation += 1;
    const avis = avisPourRefus(this.d.stockageLocal, j.refus_mutations);
    return {
      structure: this.d.structureAvecDefauts(j.structure),
      ...(estObjet(j.compte) ? { compte: j.compte } : {}),
      tables: this.tablesAffichees(),
      ...(avis.length > 0 ? { avisRefus: [...this.etatCourant.avisRefus, ...avis] } : {}),
    };
  }

  /**
   * Takes a partial answer: the records written and the ids gone since the
   * revision held, laid on the copy. One that does not start from that
   * revision is not laid; the next read is then a whole one.
   */
  private prendrePartiel(
    j: Record<string, unknown>,
    validateur: string,
  ): Partial<EtatCollaborateur> {
    if (this.revisionLue === null || j.revision_base !== this.revisionLue) {
      this.validateur = '';
      return {};
    }
    const changees = estObjet(j.tables) ? j.tables : {};
    const tables = { ...this.tablesServeur };
    for (const table of TABLES_PARTAGEES) {
      const c = changees[table];
      if (!estObjet(c)) continue;
      if (Array.isArray(c.toutes)) {
        tables[table] = c.toutes.filter(estObjet);
        continue;
      }
      const retirees = new Set(Array.isArray(c.retirees) ? c.retirees.map(String) : []);
      const ecrites = Array.isArray(c.fiches) ? c.fiches.filter(estObjet) : [];
      const parId = new Map(ecrites.map((f) => [String(f.id), f]));
      const liste = (tables[table] ?? [])
        .filter((f) => !retirees.has(String(f.id)))
        .map((f) => {
          const neuve = parId.get(String(f.id));
          if (neuve) parId.delete(String(f.id));
          return neuve ?? f;
        });
      tables[table] = [...liste, ...parId.values()];
    }
    return this.prendreSnapshot({ ...j, tables }, validateur);
  }

  /** The server's stored record of this device's accepted change, laid on its copy. */
  private prendreAccepte(mutation: MutationCollaborateur, j: Record<string, unknown> | null): void {
    retenirOpAcceptee(this.d.stockageLocal, mutation.op_uuid);
    if (j?.idempotent === true) return;
    const stockee = estObjet(j?.record) ? j.record : null;
    if (mutation.type === 'upsert' && !stockee) return;
    this.tablesServeur = appliquerAccepte(this.tablesServeur, mutation, stockee);
    this.generation += 1;
    // The validator stays that of the revision read: the next read brings,
    // partially, this change as the server stored it and whatever else
    // happened since, or a 304 when the principal has not moved.
  }

  /** The record in a 409's `current` is this device's own write (an earlier draft, or an accepted change). */
  private estAMoi(mutation: MutationCollaborateur, current: Record<string, unknown>): boolean {
    const op = current.op_uuid;
    if (typeof op !== 'string' || op === '') return false;
    return (mutation.ops_absorbes ?? []).includes(op) || estOpAcceptee(this.d.stockageLocal, op);
  }

  /**
   * Sends one change. A 409 whose stored record is this device's own write
   * is no conflict: the change is sent once more on that version.
   */
  private async envoyer(
    mutation: MutationCollaborateur,
  ): Promise<{ r: ReponseLan; envoi: MutationCollaborateur }> {
    let envoi = mutation;
    let r = await this.poster(envoi);
    const j = json(r);
    if (
      classer(r) === 'conflit' &&
      envoi.type === 'upsert' &&
      envoi.record &&
      estObjet(j?.current) &&
      this.estAMoi(envoi, j.current) &&
      versionFiche(j.current) >= 0
    ) {
      const base = versionFiche(j.current);
      envoi = {
        ...envoi,
        base_version: base,
        record: { ...envoi.record, version_enregistrement: base + 1 },
      };
      r = await this.poster(envoi);
    }
    return { r, envoi };
  }

  /** Closes one refusal notice. */
  fermerAvisRefus(op: string): void {
    this.maj({ avisRefus: this.etatCourant.avisRefus.filter((a) => a.op_uuid !== op) });
  }

  /** After a successful sign-in: the token is already stored by the join screen. */
  async ouvrirSession(token: string, compte: Record<string, unknown>, structure: unknown) {
    this.d.stockageSession.ecrire(CLE_TOKEN_COLLABORATEUR, token);
    this.oublierCopie();
    this.maj({
      token,
      compte,
      structure: this.d.structureAvecDefauts(structure),
      messageRejoindre: '',
    });
    await this.rafraichirSnapshot();
  }

  /** At start: a token left in session storage resumes the session, or is dropped. */
  async reprendreSession(): Promise<boolean> {
    const token = this.d.stockageSession.lire(CLE_TOKEN_COLLABORATEUR);
    if (!token) return false;
    this.oublierCopie();
    const r = await this.lire('/api/wifi/snapshot', token);
    const j = json(r);
    if (!r.reseau && j && j.ok === true && estObjet(j.compte)) {
      this.maj({
        token,
        ...this.prendreSnapshot(j, r.validateur),
        enLigne: true,
        messageRejoindre: '',
      });
      return true;
    }
    this.d.stockageSession.retirer(CLE_TOKEN_COLLABORATEUR);
    let message: string = MESSAGES_COLLABORATEUR.reseauInaccessible;
    if (!r.reseau && (r.statut === 401 || r.statut === 403)) {
      message = texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionExpiree;
    } else if (!r.reseau && j) {
      message = texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionExpiree;
    }
    this.maj({ token: null, compte: null, tables: tablesVides(), messageRejoindre: message });
    return false;
  }

  /** A new session starts from nothing the previous one read. */
  private oublierCopie(): void {
    this.tablesServeur = tablesVides();
    this.validateur = '';
    this.revisionLue = null;
    this.generation += 1;
  }

  private lire(chemin: string, token: string, validateur = ''): Promise<ReponseLan> {
    return requeteLan(chemin, { token, validateur }, this.d.fetchLan);
  }

  /**
   * Never forced: a kept version is sent on the version it was shown
   * against, so it cannot erase a change made after that either.
   */
  private poster(mutation: MutationCollaborateur): Promise<ReponseLan> {
    return requeteLan(
      '/api/wifi/mutate',
      {
        methode: 'POST',
        token: this.etatCourant.token ?? '',
        corps: { ...pourLeServeur(mutation), force: false },
      },
      this.d.fetchLan,
    );
  }

  /**
   * Reads the snapshot with the validator held: 304 (nothing changed) costs
   * no body and changes nothing but the online flag.
   */
  async rafraichirSnapshot(): Promise<void> {
    const token = this.etatCourant.token;
    if (!token) return;
    const debut = performance.now();
    const generation = this.generation;
    // With a validator, the server may answer with only what changed since.
    const r = await this.lire(
      this.validateur ? '/api/wifi/snapshot?partiel=1' : '/api/wifi/snapshot',
      token,
      this.validateur,
    );
    // A sign-out or a new sign-in while waiting: this answer is for another session.
    if (this.etatCourant.token !== token) return;
    const j = json(r);
    if (!r.reseau && (r.statut === 401 || r.statut === 403)) {
      this.revoquer(texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionExpiree);
      return;
    }
    if (!r.reseau && r.statut === 304) {
      this.maj({ enLigne: true });
      return;
    }
    if (r.reseau || !j || j.ok !== true) {
      this.maj({ enLigne: false });
      return;
    }
    if (generation !== this.generation) {
      // An own change was laid on the copy meanwhile: this older read would
      // hide it. The next read, with the validator that change gave, decides.
      this.maj({ enLigne: true });
      return;
    }
    if (j.partiel === true) {
      const pris = this.prendrePartiel(j, r.validateur);
      this.maj({ enLigne: true, ...pris });
    } else {
      this.maj({ enLigne: true, ...this.prendreSnapshot(j, r.validateur) });
    }
    // Fetch and lay, visible in the browser's performance tools.
    performance.measure(MESURE_RAFRAICHISSEMENT, { start: debut });
  }

  /**
   * One save or deletion from a form. A save of a record whose earlier save
   * still waits as a draft takes that draft over (one change, on the
   * version last read from the server); accepted, it settles the draft too.
   */
  async envoyerMutation(mutation: MutationCollaborateur): Promise<ReponseMutation> {
    if (!this.etatCourant.token) {
      return { ok: false, message: MESSAGES_COLLABORATEUR.sessionInactive };
    }
    const enAttente =
      mutation.type === 'upsert'
        ? brouillonDeFiche(
            lireFileBrouillons(this.d.stockageLocal),
            mutation.table,
            idFiche(mutation),
          )
        : undefined;
    const fusion = enAttente ? fusionnerAvecBrouillon(enAttente, mutation) : mutation;
    const { r, envoi } = await this.envoyer(fusion);
    const j = json(r);
    switch (classer(r)) {
      case 'revoque': {
        const message = texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionRevoquee;
        this.revoquer(message);
        return { ok: false, message };
      }
      case 'interdit':
        return {
          ok: false,
          message: texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.roleRefuse,
        };
      case 'conflit':
        if (envoi.type === 'upsert' && envoi.record && estObjet(j?.current)) {
          this.d.ajouterConflits([
            {
              id: String(envoi.record.id),
              table: envoi.table,
              local: envoi.record,
              distant: j.current,
              source: 'wifi',
            },
          ]);
          return { ok: false, conflit: true, message: MESSAGES_COLLABORATEUR.conflit };
        }
        return { ok: false, message: texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.refus };
      case 'reseau':
        ajouterBrouillon(this.d.stockageLocal, envoi);
        this.maj({ enLigne: false, tables: this.tablesAffichees() });
        return {
          ok: true,
          horsLigne: true,
          record: envoi.record ?? { id: envoi.id },
          message:
            r.reseau && r.delai
              ? MESSAGES_COLLABORATEUR.delaiDepasse
              : MESSAGES_COLLABORATEUR.horsLigne,
        };
      case 'accepte':
        // The server's answer is the change as stored: laid here, it needs
        // no full read of the snapshot.
        this.prendreAccepte(envoi, j);
        retirerBrouillons(this.d.stockageLocal, new Set(envoi.ops_absorbes ?? []));
        // A draft of a record deleted since would bring it back when replayed.
        if (envoi.type === 'delete') {
          retirerUpsertsFiche(this.d.stockageLocal, envoi.table, String(envoi.id ?? ''));
        }
        this.maj({ enLigne: true, tables: this.tablesAffichees() });
        return {
          ok: true,
          record: estObjet(j?.record) ? j.record : (envoi.record ?? { id: envoi.id }),
        };
      default:
        return { ok: false, message: texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.refus };
    }
  }

  /**
   * Sends the queued drafts in order. A network failure stops the run and
   * leaves that entry and the later ones queued; a 401 stops it with the
   * queue as it was. Only the entries settled here leave the stored queue,
   * re-read at the end, so a draft queued meanwhile stays. A draft a newer
   * save took over meanwhile is not sent, and its late conflict is dropped:
   * the newer save is the user's word on that record.
   */
  async rejouerBrouillons(): Promise<void> {
    const file = lireFileBrouillons(this.d.stockageLocal);
    if (file.length === 0 || !this.etatCourant.token) return;
    const reglees = new Map<string, string>();
    const conflits: ConflitSync[] = [];
    const toujoursEnFile = (m: MutationCollaborateur) =>
      lireFileBrouillons(this.d.stockageLocal).some(
        (e) => e.op_uuid === m.op_uuid && JSON.stringify(e) === JSON.stringify(m),
      );
    for (const m of file) {
      if (!toujoursEnFile(m)) continue;
      const { r, envoi } = await this.envoyer(m);
      const j = json(r);
      const classement = classer(r);
      if (classement === 'revoque') {
        this.revoquer(texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionRevoquee);
        return;
      }
      if (classement === 'reseau') {
        this.maj({ enLigne: false });
        break;
      }
      if (classement === 'accepte') this.prendreAccepte(envoi, j);
      if (
        classement === 'conflit' &&
        envoi.type === 'upsert' &&
        envoi.record &&
        estObjet(j?.current) &&
        toujoursEnFile(m)
      ) {
        conflits.push({
          id: String(envoi.record.id),
          table: envoi.table,
          local: envoi.record,
          distant: j.current,
          source: 'wifi',
        });
      }
      reglees.set(m.op_uuid, JSON.stringify(m));
    }
    retirerBrouillonsRegles(this.d.stockageLocal, reglees);
    this.maj({ tables: this.tablesAffichees() });
    if (conflits.length > 0) this.d.ajouterConflits(conflits);
    if (lireFileBrouillons(this.d.stockageLocal).length === 0) await this.rafraichirSnapshot();
  }

  /** The banner's "Synchroniser" and the periodic work. */
  async synchroniser(): Promise<void> {
    if (!this.etatCourant.token || !this.etatCourant.compte) return;
    if (lireFileBrouillons(this.d.stockageLocal).length > 0) await this.rejouerBrouillons();
    else await this.rafraichirSnapshot();
  }

  /** One round of the periodic work, unless one is still running. */
  private readonly tic = (): void => {
    if (this.ticEnCours) return;
    this.ticEnCours = true;
    void this.synchroniser().finally(() => {
      this.ticEnCours = false;
    });
  };

  /**
   * Every 4 seconds, and at once when the phone finds its network again, so
   * the drafts made offline leave without waiting for the next tick.
   */
  demarrerMinuterie(): void {
    if (this.minuterie) return;
    this.minuterie = setInterval(this.tic, PERIODE_COLLABORATEUR_MS);
    globalThis.addEventListener?.('online', this.tic);
  }

  arreterMinuterie(): void {
    if (this.minuterie) clearInterval(this.minuterie);
    this.minuterie = null;
    globalThis.removeEventListener?.('online', this.tic);
  }

  private oublierSession(message: string): void {
    this.d.stockageSession.retirer(CLE_TOKEN_COLLABORATEUR);
    this.oublierCopie();
    this.maj({
      token: null,
      compte: null,
      tables: tablesVides(),
      messageRejoindre: message,
      avisRefus: [],
    });
  }

  /** Sign-out for one of its causes; the draft queue stays for the next sign-in. */
  async deconnecter(cause: CauseDeconnexion): Promise<void> {
    const token = this.etatCourant.token;
    this.oublierSession(MESSAGES_DECONNEXION[cause]);
    if (!token) return;
    // The server forgets the session; whatever it answers, this device is signed out.
    await requeteLan('/api/wifi/logout', { methode: 'POST', token }, this.d.fetchLan);
  }

  /** The server refused the session (401/403): back to the join screen, no sign-out request. */
  revoquer(message: string): void {
    this.oublierSession(message);
  }

  /**
   * The collaborator's side of a settled network conflict. "Garder ma
   * version locale" sends the local record on the version the dialog showed
   * as distant, so it wins over exactly what the user saw and nothing newer;
   * when it cannot be sent it waits as a draft like any save. Either way the
   * record's earlier drafts go: the choice replaces them.
   */
  async resoudreConflitWifi(conflit: ConflitSync, choix: ChoixConflit): Promise<void> {
    retirerUpsertsFiche(this.d.stockageLocal, conflit.table, conflit.id);
    if (choix === 'local' && this.etatCourant.token) {
      const base = versionDe(conflit.distant);
      const mutation: MutationCollaborateur = {
        op_uuid: uuid(),
        type: 'upsert',
        table: conflit.table,
        record: { ...conflit.local, version_enregistrement: base + 1 },
        base_version: base,
        cree_le: new Date().toISOString(),
      };
      mutation.record!.op_uuid = mutation.op_uuid;
      const { r, envoi } = await this.envoyer(mutation);
      const j = json(r);
      switch (classer(r)) {
        case 'revoque':
          this.revoquer(texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionRevoquee);
          return;
        case 'reseau':
          ajouterBrouillon(this.d.stockageLocal, envoi);
          this.maj({ enLigne: false, tables: this.tablesAffichees() });
          return;
        case 'accepte':
          this.prendreAccepte(envoi, j);
          break;
        case 'conflit':
          // Changed again since the dialog showed it: a new conflict, with
          // what the server holds now.
          if (estObjet(j?.current)) {
            this.d.ajouterConflits([
              {
                id: conflit.id,
                table: conflit.table,
                local: envoi.record!,
                distant: j.current,
                source: 'wifi',
              },
            ]);
          }
          break;
        default:
          break;
      }
    }
    this.maj({ tables: this.tablesAffichees() });
    await this.rafraichirSnapshot();
  }

  /** The record an edit or a creation sends, laid over the shared copy so no member is lost. */
  construireFiche(
    table: string,
    valeurs: ValeursFiche,
    versionBase: number | undefined,
    maintenant: string,
  ): ValeursFiche {
    const idDonne = typeof valeurs.id === 'string' && valeurs.id !== '' ? valeurs.id : '';
    const existant = idDonne
      ? this.etatCourant.tables[table]?.find((f) => String(f.id) === idDonne)
      : undefined;
    // A carried op_uuid that is the shared copy's own would read as a replay
    // on the server and the edit would be dropped as already applied.
    const opDonne = typeof valeurs.op_uuid === 'string' ? valeurs.op_uuid : '';
    const opUuid = opDonne && opDonne !== existant?.op_uuid ? opDonne : uuid();
    return {
      ...existant,
      ...valeurs,
      id: idDonne || uuid(),
      op_uuid: opUuid,
      // The store's rule, standing on the version the edit started from.
      version_enregistrement: versionSuivante({
        stockee: versionBase !== undefined ? { version_enregistrement: versionBase } : null,
        versionBase,
      }),
      cree_le:
        typeof valeurs.cree_le === 'string' && valeurs.cree_le ? valeurs.cree_le : maintenant,
      modifie_le: maintenant,
      est_formation: false,
    };
  }

  /**
   * This account's answer for a match or a session. Never queued as a
   * draft: an answer given offline would reach the captain too late to
   * count, so the phone says it was not sent.
   */
  async repondreDisponibilite(demande: DemandeDisponibilite): Promise<IssueDisponibilite> {
    const token = this.etatCourant.token;
    if (!token) return { ok: false, message: MESSAGES_REPONSE_TELEPHONE.sessionInactive };
    const issue = await envoyerDisponibilite(token, demande, this.d.fetchLan);
    if (this.etatCourant.token !== token) return issue;
    if (!issue.ok) {
      if (issue.revoquee) this.revoquer(issue.message);
      return issue;
    }
    const id = String(issue.record.id);
    const liste = (this.tablesServeur[TABLE_DISPONIBILITES] ?? []).filter(
      (f) => String(f.id) !== id,
    );
    this.tablesServeur = {
      ...this.tablesServeur,
      [TABLE_DISPONIBILITES]: [...liste, issue.record],
    };
    this.generation += 1;
    this.maj({ tables: this.tablesAffichees() });
    return issue;
  }

  /** The module views' record source on this device (shape of the local store's source). */
  source(): SourceCollaborateur {
    return {
      disponibilites: {
        lire: () =>
          Promise.resolve({
            reponses: (this.etatCourant.tables[TABLE_DISPONIBILITES] ?? []) as Disponibilite[],
            compteId: String(this.etatCourant.compte?.id ?? ''),
          }),
        repondre: (demande) => this.repondreDisponibilite(demande),
      },
      lire: (module, modeFormation) =>
        Promise.resolve(modeFormation ? [] : (this.etatCourant.tables[module.table] ?? [])),
      enregistrer: async (module, valeurs, contexte) => {
        if (contexte.modeFormation) return { ok: false, message: MESSAGES_COLLABORATEUR.formation };
        const maintenant = new Date().toISOString();
        const record = this.construireFiche(
          module.table,
          valeurs,
          contexte.versionBase,
          maintenant,
        );
        const r = await this.envoyerMutation({
          op_uuid: String(record.op_uuid),
          type: 'upsert',
          table: module.table,
          record,
          ...(contexte.versionBase !== undefined ? { base_version: contexte.versionBase } : {}),
          cree_le: maintenant,
        });
        // After a conflict the form's values live on in the dialog's local
        // side; left open, the form would save them again on the old version.
        return r.ok
          ? { ok: true, fiche: r.record, ...(r.message ? { message: r.message } : {}) }
          : {
              ok: false,
              message: r.message,
              ...(r.conflit ? { conflit: true, fermerFormulaire: true } : {}),
            };
      },
      supprimer: async (module, ids) => {
        for (const id of ids) {
          const r = await this.envoyerMutation({
            op_uuid: uuid(),
            type: 'delete',
            table: module.table,
            id: String(id),
            cree_le: new Date().toISOString(),
          });
          if (!r.ok)
            return { ok: false, message: r.message || MESSAGES_COLLABORATEUR.suppressionRefusee };
        }
        return { ok: true };
      },
    };
  }
}

/** The phone's side of the teammates' answers, as the home screen uses it. */
export interface AccesDisponibilites {
  lire(): Promise<{ reponses: Disponibilite[]; compteId: string }>;
  repondre(demande: DemandeDisponibilite): Promise<{ ok: boolean; message: string }>;
}

/** Same shape as the module view's record source, so it plugs in where the store's does. */
export interface SourceCollaborateur {
  disponibilites?: AccesDisponibilites;
  lire(module: DefinitionModule, modeFormation: boolean): Promise<ValeursFiche[]>;
  enregistrer(
    module: DefinitionModule,
    valeurs: ValeursFiche,
    contexte: { utilisateur: string; modeFormation: boolean; versionBase?: number },
  ): Promise<
    | { ok: true; fiche: ValeursFiche; message?: string }
    | { ok: false; message?: string; conflit?: boolean; fermerFormulaire?: boolean }
  >;
  supprimer(
    module: DefinitionModule,
    ids: readonly string[],
    utilisateur: string,
  ): Promise<{ ok: boolean; message?: string }>;
}
