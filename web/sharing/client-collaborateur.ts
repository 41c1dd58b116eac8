// The collaborator device once signed in: its team session, the shared
// tables read from the principal device, the mutations it sends, the draft
// queue replayed when the network returns, sign-out and revocation. One
// instance per page; the module views receive `source()` in place of the
// local store.
import {
  catalogueModules,
  versionSuivante,
  type DefinitionModule,
  type ValeursFiche,
} from '../core';
import {
  MESSAGE_ARRIERE_PLAN_COLLABORATEUR,
  MESSAGE_EXPIRATION_COLLABORATEUR,
  uuid,
} from '../security';
import { versionDe, type ChoixConflit, type ConflitSync } from '../backup';
import {
  ajouterBrouillon,
  lireFileBrouillons,
  poserBrouillons,
  retirerBrouillonsRegles,
  retirerUpsertsFiche,
  type MutationCollaborateur,
  type StockageCle,
} from './brouillons';
import { requeteLan, texteMembre, type FetchLan, type ReponseLan } from './http-lan';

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
  return Object.fromEntries(catalogueModules.map((m) => [m.table, [] as ValeursFiche[]]));
}

function compter(tables: Record<string, ValeursFiche[]>): Record<string, number> {
  return Object.fromEntries(Object.entries(tables).map(([t, l]) => [t, l.length]));
}

export class ClientCollaborateur {
  private etatCourant: EtatCollaborateur;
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

  private tablesRecues(tables: unknown): Record<string, ValeursFiche[]> {
    const source = estObjet(tables) ? tables : {};
    const liste: Record<string, ValeursFiche[]> = {};
    for (const m of catalogueModules) {
      const recue = source[m.table];
      liste[m.table] = Array.isArray(recue) ? recue.filter(estObjet) : [];
    }
    return poserBrouillons(liste, lireFileBrouillons(this.d.stockageLocal));
  }

  /** After a successful sign-in: the token is already stored by the join screen. */
  async ouvrirSession(token: string, compte: Record<string, unknown>, structure: unknown) {
    this.d.stockageSession.ecrire(CLE_TOKEN_COLLABORATEUR, token);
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
    const r = await this.lire('/api/wifi/snapshot', token);
    const j = json(r);
    if (!r.reseau && j && j.ok === true && estObjet(j.compte)) {
      this.maj({
        token,
        compte: j.compte,
        structure: this.d.structureAvecDefauts(j.structure),
        tables: this.tablesRecues(j.tables),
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

  private lire(chemin: string, token: string): Promise<ReponseLan> {
    return requeteLan(chemin, { token }, this.d.fetchLan);
  }

  private poster(mutation: MutationCollaborateur, force: boolean): Promise<ReponseLan> {
    return requeteLan(
      '/api/wifi/mutate',
      { methode: 'POST', token: this.etatCourant.token ?? '', corps: { ...mutation, force } },
      this.d.fetchLan,
    );
  }

  async rafraichirSnapshot(): Promise<void> {
    const token = this.etatCourant.token;
    if (!token) return;
    const debut = performance.now();
    const r = await this.lire('/api/wifi/snapshot', token);
    // A sign-out or a new sign-in while waiting: this answer is for another session.
    if (this.etatCourant.token !== token) return;
    const j = json(r);
    if (!r.reseau && (r.statut === 401 || r.statut === 403)) {
      this.revoquer(texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionExpiree);
      return;
    }
    if (r.reseau || !j || j.ok !== true) {
      this.maj({ enLigne: false });
      return;
    }
    this.maj({
      enLigne: true,
      structure: this.d.structureAvecDefauts(j.structure),
      ...(estObjet(j.compte) ? { compte: j.compte } : {}),
      tables: this.tablesRecues(j.tables),
    });
    // Fetch and lay, visible in the browser's performance tools.
    performance.measure(MESURE_RAFRAICHISSEMENT, { start: debut });
  }

  async envoyerMutation(mutation: MutationCollaborateur): Promise<ReponseMutation> {
    if (!this.etatCourant.token) {
      return { ok: false, message: MESSAGES_COLLABORATEUR.sessionInactive };
    }
    const r = await this.poster(mutation, false);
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
        if (mutation.type === 'upsert' && mutation.record && estObjet(j?.current)) {
          this.d.ajouterConflits([
            {
              id: String(mutation.record.id),
              table: mutation.table,
              local: mutation.record,
              distant: j.current,
              source: 'wifi',
            },
          ]);
          return { ok: false, conflit: true, message: MESSAGES_COLLABORATEUR.conflit };
        }
        return { ok: false, message: texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.refus };
      case 'reseau':
        ajouterBrouillon(this.d.stockageLocal, mutation);
        this.maj({ enLigne: false, tables: poserBrouillons(this.etatCourant.tables, [mutation]) });
        return {
          ok: true,
          horsLigne: true,
          record: mutation.record ?? { id: mutation.id },
          message: MESSAGES_COLLABORATEUR.horsLigne,
        };
      case 'accepte':
        this.maj({ enLigne: true });
        await this.rafraichirSnapshot();
        return {
          ok: true,
          record: estObjet(j?.record) ? j.record : (mutation.record ?? { id: mutation.id }),
        };
      default:
        return { ok: false, message: texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.refus };
    }
  }

  /**
   * Sends the queued drafts in order. A network failure stops the run and
   * leaves that entry and the later ones queued; a 401 stops it with the
   * queue as it was. Only the entries settled here leave the stored queue,
   * re-read at the end, so a draft queued meanwhile stays.
   */
  async rejouerBrouillons(): Promise<void> {
    const file = lireFileBrouillons(this.d.stockageLocal);
    if (file.length === 0 || !this.etatCourant.token) return;
    const reglees = new Map<string, string>();
    const conflits: ConflitSync[] = [];
    for (const m of file) {
      const r = await this.poster(m, false);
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
      if (classement === 'conflit' && m.type === 'upsert' && m.record && estObjet(j?.current)) {
        conflits.push({
          id: String(m.record.id),
          table: m.table,
          local: m.record,
          distant: j.current,
          source: 'wifi',
        });
      }
      reglees.set(m.op_uuid, JSON.stringify(m));
    }
    retirerBrouillonsRegles(this.d.stockageLocal, reglees);
    this.maj({});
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
    this.maj({ token: null, compte: null, tables: tablesVides(), messageRejoindre: message });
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

  /** The collaborator's side of a settled network conflict. */
  async resoudreConflitWifi(conflit: ConflitSync, choix: ChoixConflit): Promise<void> {
    if (choix === 'local' && this.etatCourant.token) {
      const mutation: MutationCollaborateur = {
        op_uuid: uuid(),
        type: 'upsert',
        table: conflit.table,
        record: conflit.local,
        base_version: versionDe(conflit.distant),
        cree_le: new Date().toISOString(),
      };
      // The answer is not examined: the next refresh shows what the server kept.
      await this.poster(mutation, true);
    }
    retirerUpsertsFiche(this.d.stockageLocal, conflit.table, conflit.id);
    this.maj({});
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

  /** The module views' record source on this device (shape of the local store's source). */
  source(): SourceCollaborateur {
    return {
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
        return r.ok
          ? { ok: true, fiche: r.record, ...(r.message ? { message: r.message } : {}) }
          : { ok: false, message: r.message, ...(r.conflit ? { conflit: true } : {}) };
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

/** Same shape as the module view's record source, so it plugs in where the store's does. */
export interface SourceCollaborateur {
  lire(module: DefinitionModule, modeFormation: boolean): Promise<ValeursFiche[]>;
  enregistrer(
    module: DefinitionModule,
    valeurs: ValeursFiche,
    contexte: { utilisateur: string; modeFormation: boolean; versionBase?: number },
  ): Promise<
    | { ok: true; fiche: ValeursFiche; message?: string }
    | { ok: false; message?: string; conflit?: boolean }
  >;
  supprimer(
    module: DefinitionModule,
    ids: readonly string[],
    utilisateur: string,
  ): Promise<{ ok: boolean; message?: string }>;
}
