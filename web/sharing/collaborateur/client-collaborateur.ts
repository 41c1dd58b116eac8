// The collaborator device once signed in: its team session, the shared
// tables read from the principal device, the mutations it sends, the draft
// queue replayed when the network returns, sign-out and revocation. One
// instance per page; the module views receive `source()` in place of the
// local store.
import { TABLE_DISPONIBILITES, type ValeursFiche } from '../../core';
import { uuid } from '../../security';
import { versionDe, type ChoixConflit, type ConflitSync } from '../../backup';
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
  type StockageCle,
} from './brouillons';
import { CopieServeur, tablesVides } from './copie-serveur';
import {
  envoyerDisponibilite,
  MESSAGES_REPONSE_TELEPHONE,
  type DemandeDisponibilite,
  type IssueDisponibilite,
} from './disponibilite-telephone';
import { conflitReseau, envoyerMutation, type ContexteEnvoi } from './envoi';
import type { MutationCollaborateur } from '../protocole/mutation';
import {
  classerReponse,
  estObjet,
  jsonDe,
  requetePartage,
  sansReponse,
  texteMembre,
  type FetchPartage,
  type ReponsePartage,
} from '../protocole/requete';
import { MESSAGES_COLLABORATEUR, MESSAGES_DECONNEXION, type CauseDeconnexion } from './messages';
import {
  sourceCollaborateur,
  type ReponseMutation,
  type SourceCollaborateur,
} from './source-collaborateur';
import { avisPourRefus, retenirOpAcceptee, type AvisRefus } from './refus-mutations';

export const CLE_TOKEN_COLLABORATEUR = 'kalvor-wifi-secondary-token';
/** Name of the performance measure of one snapshot refresh. */
export const MESURE_RAFRAICHISSEMENT = 'kalvor-rafraichissement-equipe';
export const PERIODE_COLLABORATEUR_MS = 4000;

export interface DependancesCollaborateur {
  stockageLocal: StockageCle;
  stockageSession: StockageCle;
  /** Lays a received organisation identity over its defaults. */
  structureAvecDefauts: (recue: unknown) => unknown;
  /** Appends network conflicts to the shell's conflict queue. */
  ajouterConflits: (conflits: ConflitSync[]) => void;
  fetchPartage?: FetchPartage;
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

function compter(tables: Record<string, ValeursFiche[]>): Record<string, number> {
  return Object.fromEntries(Object.entries(tables).map(([t, l]) => [t, l.length]));
}

export class ClientCollaborateur {
  private etatCourant: EtatCollaborateur;
  private readonly copie = new CopieServeur();
  private readonly envoi: ContexteEnvoi;
  private minuterie: ReturnType<typeof setInterval> | null = null;
  private ticEnCours = false;
  private readonly ecouteurs = new Set<(etat: EtatCollaborateur) => void>();

  constructor(private readonly d: DependancesCollaborateur) {
    this.envoi = {
      token: () => this.etatCourant.token ?? '',
      stockageLocal: d.stockageLocal,
      fetchPartage: d.fetchPartage,
    };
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
    return poserBrouillons(this.copie.tables, lireFileBrouillons(this.d.stockageLocal));
  }

  /** Takes a full snapshot answer as the server's copy; gives the state change to make. */
  private prendreSnapshot(
    j: Record<string, unknown>,
    validateur: string,
  ): Partial<EtatCollaborateur> {
    this.copie.prendre(j, validateur);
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
    const tables = this.copie.tablesApresPartiel(j);
    if (!tables) return {};
    return this.prendreSnapshot({ ...j, tables }, validateur);
  }

  /** The server's stored record of this device's accepted change, laid on its copy. */
  private prendreAccepte(mutation: MutationCollaborateur, j: Record<string, unknown> | null): void {
    retenirOpAcceptee(this.d.stockageLocal, mutation.op_uuid);
    if (j?.idempotent === true) return;
    const stockee = estObjet(j?.record) ? j.record : null;
    if (mutation.type === 'upsert' && !stockee) return;
    this.copie.appliquerAccepte(mutation, stockee);
    // The validator stays that of the revision read: the next read brings,
    // partially, this change as the server stored it and whatever else
    // happened since, or a 304 when the principal has not moved.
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
    const j = jsonDe(r);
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
    this.copie.oublier();
  }

  private lire(chemin: string, token: string, validateur = ''): Promise<ReponsePartage> {
    return requetePartage(chemin, { token, validateur }, this.d.fetchPartage);
  }

  /**
   * Reads the snapshot with the validator held: 304 (nothing changed) costs
   * no body and changes nothing but the online flag.
   */
  async rafraichirSnapshot(): Promise<void> {
    const token = this.etatCourant.token;
    if (!token) return;
    const debut = performance.now();
    const generation = this.copie.generation;
    // With a validator, the server may answer with only what changed since.
    const r = await this.lire(
      this.copie.validateur ? '/api/wifi/snapshot?partiel=1' : '/api/wifi/snapshot',
      token,
      this.copie.validateur,
    );
    // A sign-out or a new sign-in while waiting: this answer is for another session.
    if (this.etatCourant.token !== token) return;
    const j = jsonDe(r);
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
    if (generation !== this.copie.generation) {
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
    const { r, envoi } = await envoyerMutation(fusion, this.envoi);
    const j = jsonDe(r);
    const classement = classerReponse(r);
    switch (classement) {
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
            conflitReseau(String(envoi.record.id), envoi.table, envoi.record, j.current),
          ]);
          return { ok: false, conflit: true, message: MESSAGES_COLLABORATEUR.conflit };
        }
        return { ok: false, message: texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.refus };
      case 'reseau':
      case 'delai':
        ajouterBrouillon(this.d.stockageLocal, envoi);
        this.maj({ enLigne: false, tables: this.tablesAffichees() });
        return {
          ok: true,
          horsLigne: true,
          record: envoi.record ?? { id: envoi.id },
          message:
            classement === 'delai'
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
      const { r, envoi } = await envoyerMutation(m, this.envoi);
      const j = jsonDe(r);
      const classement = classerReponse(r);
      if (classement === 'revoque') {
        this.revoquer(texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionRevoquee);
        return;
      }
      if (sansReponse(classement)) {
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
        conflits.push(conflitReseau(String(envoi.record.id), envoi.table, envoi.record, j.current));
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
    await requetePartage('/api/wifi/logout', { methode: 'POST', token }, this.d.fetchPartage);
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
      const { r, envoi } = await envoyerMutation(mutation, this.envoi);
      const j = jsonDe(r);
      switch (classerReponse(r)) {
        case 'revoque':
          this.revoquer(texteMembre(j, 'erreur') || MESSAGES_COLLABORATEUR.sessionRevoquee);
          return;
        case 'reseau':
        case 'delai':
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
              conflitReseau(conflit.id, conflit.table, envoi.record!, j.current),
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

  /**
   * This account's answer for a match or a session. Never queued as a
   * draft: an answer given offline would reach the captain too late to
   * count, so the phone says it was not sent.
   */
  async repondreDisponibilite(demande: DemandeDisponibilite): Promise<IssueDisponibilite> {
    const token = this.etatCourant.token;
    if (!token) return { ok: false, message: MESSAGES_REPONSE_TELEPHONE.sessionInactive };
    const issue = await envoyerDisponibilite(token, demande, this.d.fetchPartage);
    if (this.etatCourant.token !== token) return issue;
    if (!issue.ok) {
      if (issue.revoquee) this.revoquer(issue.message);
      return issue;
    }
    this.copie.poserReponse(TABLE_DISPONIBILITES, issue.record);
    this.maj({ tables: this.tablesAffichees() });
    return issue;
  }

  /** The module views' record source on this device (shape of the local store's source). */
  source(): SourceCollaborateur {
    return sourceCollaborateur(this);
  }
}
