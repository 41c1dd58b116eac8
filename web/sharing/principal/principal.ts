// The owner's device while team sharing is on: start and stop of the LAN
// server, the synchronisation cycle that takes collaborators' changes into
// the store, and the pushes of the snapshot the server serves. State lives
// in one instance; the page uses the default one, tests make their own.
import {
  arreterServeurWifi,
  demarrerServeurWifi,
  etatServeurParDefaut,
  hotePresent,
  lireEtatServeurWifi,
  majSnapshotDeltaWifi,
  majSnapshotWifi,
  PORT_WIFI_DEFAUT,
  revoquerSessionWifi,
  texteErreur,
  tirerMutationsWifi,
  veillerMutationsWifi,
  type EtatServeurWifi,
  type MutationsTirees,
  type VeilleHote,
} from '../../bridge';
import { ajouterJournal, surveillerTables, TABLES_PARTAGEES } from '../../core';
import { clesTirees } from '../protocole/mutation';
import type { SessionPartage } from '../protocole/snapshot';
import { MESSAGE_ARRET, MESSAGE_SANS_HOTE, PREFIXE_ECHEC_BASCULE } from './messages';
import {
  appliquerBoite,
  BilanCycle,
  CYCLE_NON_LANCE,
  deposerEtAcquitter,
  lotADeposer,
  type BilanBoite,
  type ResultatCycle,
} from './reception';
import { definirReprise, lireDernierPartage, noterDernierPartage, repriseVoulue } from './reprise';
import {
  adresseAbonnement,
  PublicationCalendrier,
  type ConstructeurCalendrier,
} from './calendrier-partage';
import { ConstructeurSnapshot, type OptionsSnapshot } from './snapshot';

export const PERIODE_SYNCHRO_MS = 2000;
/**
 * Tables whose content goes into the snapshot. Their watch is the one
 * trigger of a push: whoever writes to them (a form, the team screen, the
 * identity, a restore, a package, this cycle) is seen here, and no feature
 * pushes by itself.
 */
const TABLES_SNAPSHOT = [...TABLES_PARTAGEES, 'comptes', 'parametres', 'meta'];
/**
 * From a change of the store to the cycle that pushes it: short enough that
 * a phone sees the owner's save at its next refresh, long enough that a
 * burst of writes (an import, a restore) makes one push.
 */
export const DELAI_POUSSEE_APRES_CHANGEMENT_MS = 250;
export interface ContextePartage extends OptionsSnapshot {
  /** Identifier of the signed-in account, for the journal. */
  utilisateurCourant: () => string;
  /**
   * Delay from a store change to the cycle that pushes it; null leaves the
   * push to the periodic cycle (tests that push by hand).
   */
  delaiPousseeMs?: number | null;
  /** The team calendar served to phones that subscribe to it; none when absent. */
  calendrierIcs?: ConstructeurCalendrier;
}

export type EvenementPartage =
  | { type: 'etat'; etat: EtatServeurWifi }
  | {
      type: 'donnees';
      /** Records saved or deleted: the home counts must be redone. */
      fiches: number;
      comptes: number;
      invitations: boolean;
      refusees: { cle: string; motif: string }[];
    };

export interface ResultatBascule {
  ok: boolean;
  message: string;
  etat: EtatServeurWifi;
}

export class PartagePrincipal {
  private etatCourant: EtatServeurWifi = etatServeurParDefaut();
  private cycleEnCours = false;
  private minuterie: ReturnType<typeof setInterval> | null = null;
  /** Reads the host's own status once a period while sharing is on. */
  private controle: ReturnType<typeof setInterval> | null = null;
  /**
   * The host pulled for us off the page's thread every period, handing over
   * only batches that differ from the last: then the page runs a cycle only
   * for a batch, a change of its own, or a push to retry.
   */
  private veille: VeilleHote | null = null;
  /** Batches the watch pulled, each taken by one cycle in arrival order. */
  private readonly lots: MutationsTirees[] = [];
  private relance: ReturnType<typeof setTimeout> | null = null;
  private arretSurveillance: (() => void) | null = null;
  /** Counts store changes; the snapshot is rebuilt only when it moved since the last push. */
  private generation = 0;
  private generationPoussee = -1;
  /**
   * Revision the server gave our last push, which a partial push names as
   * its base; `null` when the next push must be whole (none yet, or one
   * failed, or the server started from a snapshot and its saved queue).
   */
  private revisionPoussee: number | null = null;
  private filePoussee: Promise<unknown> = Promise.resolve();
  private readonly ecouteurs = new Set<(e: EvenementPartage) => void>();
  private readonly constructeur: ConstructeurSnapshot;
  /**
   * This page found the inbox empty, or emptied it, and put nothing in
   * since: an idle cycle then skips reading it. A cycle cut before the end
   * leaves this false, so the next one resumes what is left.
   */
  private boiteConnueVide = false;
  /** Sharing was started again at start-up (and not since by hand). */
  private repris = false;
  private readonly calendrier: PublicationCalendrier;

  constructor(private readonly contexte: ContextePartage) {
    this.constructeur = new ConstructeurSnapshot(contexte);
    this.calendrier = new PublicationCalendrier(contexte.calendrierIcs);
  }

  /** The address phones' calendar apps subscribe to, while sharing is on. */
  get adresseCalendrier(): string | null {
    return this.actif
      ? adresseAbonnement(this.etatCourant.url_base, this.calendrier.cheminAbonnement)
      : null;
  }

  /**
   * Hands the host the calendar when it changed; listeners hear of it when
   * the address first appears. A failure is retried with the next push.
   */
  private async publierCalendrier(): Promise<void> {
    const avant = this.calendrier.cheminAbonnement;
    try {
      await this.calendrier.publier();
    } catch {
      return;
    }
    if (this.calendrier.cheminAbonnement !== avant) {
      // A new object, so that views keyed on the state draw again.
      this.etatCourant = { ...this.etatCourant };
      this.emettre({ type: 'etat', etat: this.etatCourant });
    }
  }

  get etat(): EtatServeurWifi {
    return this.etatCourant;
  }

  get actif(): boolean {
    return this.etatCourant.actif === true && hotePresent();
  }

  ecouter(rappel: (e: EvenementPartage) => void): () => void {
    this.ecouteurs.add(rappel);
    return () => this.ecouteurs.delete(rappel);
  }

  private emettre(e: EvenementPartage): void {
    for (const rappel of this.ecouteurs) rappel(e);
  }

  private changerEtat(etat: EtatServeurWifi): void {
    this.etatCourant = etat;
    if (etat.actif) this.armer();
    else this.desarmer();
    // The server's next answer is compared with this new state, not the old.
    this.veille?.oublier();
    this.emettre({ type: 'etat', etat });
  }

  /** Watches the store so every later change is seen (idempotent). */
  private surveiller(): void {
    if (!this.arretSurveillance) {
      this.arretSurveillance = surveillerTables(TABLES_SNAPSHOT, (tables) => {
        this.generation++;
        this.constructeur.invalider(tables);
        const delai = this.contexte.delaiPousseeMs;
        if (delai !== null) this.programmerCycle(delai ?? DELAI_POUSSEE_APRES_CHANGEMENT_MS);
      });
    }
  }

  /** Watches the store and starts the periodic cycle (idempotent). */
  private armer(): void {
    this.surveiller();
    this.controle ??= setInterval(() => void this.verifierServeur(), PERIODE_SYNCHRO_MS);
    if (this.minuterie || this.veille) return;
    this.veille = veillerMutationsWifi(
      PERIODE_SYNCHRO_MS,
      (tirees) => this.recevoirLot(tirees),
      () => {
        this.veille = null;
        if (this.etatCourant.actif) this.armerMinuterie();
      },
    );
    if (!this.veille) this.armerMinuterie();
  }

  private armerMinuterie(): void {
    this.minuterie ??= setInterval(() => void this.cycleSynchroPartage(), PERIODE_SYNCHRO_MS);
  }

  /**
   * A cycle after `delaiMs`, to push a change of the store (or retry a push
   * that failed); one at a time, the earliest asked for wins.
   */
  private programmerCycle(delaiMs: number = PERIODE_SYNCHRO_MS): void {
    if (this.relance) return;
    this.relance = setTimeout(() => {
      this.relance = null;
      void this.cycleSynchroPartage();
    }, delaiMs);
  }

  private recevoirLot(tirees: MutationsTirees): void {
    this.lots.push(tirees);
    void this.prendreLots();
  }

  /** Runs one cycle per waiting batch, after any cycle in progress. */
  private async prendreLots(): Promise<void> {
    while (this.lots.length > 0 && !this.cycleEnCours) {
      await this.cycle(this.lots.shift());
    }
  }

  private desarmer(): void {
    if (this.minuterie) clearInterval(this.minuterie);
    this.minuterie = null;
    if (this.controle) clearInterval(this.controle);
    this.controle = null;
    this.veille?.arreter();
    this.veille = null;
    if (this.relance) clearTimeout(this.relance);
    this.relance = null;
    this.arretSurveillance?.();
    this.arretSurveillance = null;
    // Unwatched changes would go unseen: the next build reads everything.
    this.constructeur.oublier();
    this.calendrier.oublier();
    this.revisionPoussee = null;
    this.generationPoussee = -1;
  }

  /**
   * A server that is no longer running (the host crashed, another page
   * stopped it) shows as stopped within one period, instead of the badge
   * telling the owner that phones can connect. A status that cannot be
   * read reads as stopped.
   */
  private async verifierServeur(): Promise<void> {
    const etat = await lireEtatServeurWifi();
    if (this.etatCourant.actif && !etat.actif) {
      this.changerEtat({ ...etat, actif: false, url_base: '' });
    }
  }

  /** Stops the timer and the store watch; for the end of the page and for tests. */
  liberer(): void {
    this.desarmer();
    this.ecouteurs.clear();
  }

  /** True while sharing runs because it was started again at start-up. */
  get reprisAuDemarrage(): boolean {
    return this.repris && this.etatCourant.actif;
  }

  /**
   * At boot: a server still running in the host after a reload shows as
   * running. Otherwise, when sharing ran at the last stop (the host ended,
   * or the machine did) and the setting allows it, it starts again on the
   * same port, and the badge says so.
   */
  async adopterAuDemarrage(): Promise<EtatServeurWifi> {
    if (!hotePresent()) return this.etatCourant;
    const etat = await lireEtatServeurWifi();
    const dernier = etat.actif ? null : await lireDernierPartage();
    if (dernier?.actif && (await this.repriseVoulue())) {
      const r = await this.demarrer(dernier.port, 'reprise');
      if (r.ok) {
        this.repris = true;
        this.emettre({ type: 'etat', etat: this.etatCourant });
        return this.etatCourant;
      }
    }
    this.changerEtat(etat);
    // A server still running after a reload: its calendar address comes back too.
    if (this.actif) await this.publierCalendrier();
    return this.etatCourant;
  }

  /** The setting "Reprendre le partage au démarrage" (on unless turned off). */
  repriseVoulue(): Promise<boolean> {
    return repriseVoulue();
  }

  definirReprise(active: boolean): Promise<void> {
    return definirReprise(this.contexte.utilisateurCourant(), active);
  }

  async basculer(): Promise<ResultatBascule> {
    if (!hotePresent()) return { ok: false, message: MESSAGE_SANS_HOTE, etat: this.etatCourant };
    return this.etatCourant.actif ? this.arreter() : this.demarrer();
  }

  async demarrer(port: number = PORT_WIFI_DEFAUT, details = 'actif'): Promise<ResultatBascule> {
    if (!hotePresent()) return { ok: false, message: MESSAGE_SANS_HOTE, etat: this.etatCourant };
    try {
      // Watch before the build, so a change made while the server starts is seen.
      this.surveiller();
      const generation = this.generation;
      const snapshot = await this.constructeur.construire();
      const etat = await demarrerServeurWifi(snapshot, port);
      this.repris = false;
      this.changerEtat(etat);
      this.constructeur.marquerPousse();
      // What the server holds now; a partial push naming it is refused if
      // anything else came in between, and a whole one follows.
      this.revisionPoussee = etat.revision > 0 ? etat.revision : null;
      this.generationPoussee = generation;
      await this.publierCalendrier();
      await noterDernierPartage({ actif: true, port: etat.port || port });
      await ajouterJournal(
        this.contexte.utilisateurCourant(),
        'DEMARRAGE_WIFI_LOCAL',
        etat.url_base,
        details,
      );
      return {
        ok: true,
        message: `Partage Wi-Fi local actif sur ${etat.url_base}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`,
        etat,
      };
    } catch (erreur) {
      if (!this.etatCourant.actif) this.desarmer();
      return {
        ok: false,
        message: PREFIXE_ECHEC_BASCULE + texteErreur(erreur),
        etat: this.etatCourant,
      };
    }
  }

  async arreter(): Promise<ResultatBascule> {
    try {
      await arreterServeurWifi();
      const port = this.etatCourant.port || PORT_WIFI_DEFAUT;
      this.repris = false;
      this.changerEtat({ ...etatServeurParDefaut(), actif: false });
      // Stopped by the owner: the next start leaves it stopped.
      await noterDernierPartage({ actif: false, port });
      await ajouterJournal(
        this.contexte.utilisateurCourant(),
        'ARRET_WIFI_LOCAL',
        'serveur_lan',
        'arrete',
      );
      return { ok: true, message: MESSAGE_ARRET, etat: this.etatCourant };
    } catch (erreur) {
      return {
        ok: false,
        message: PREFIXE_ECHEC_BASCULE + texteErreur(erreur),
        etat: this.etatCourant,
      };
    }
  }

  /**
   * Pushes what changed when sharing is on and the store changed since the
   * last push (or `serveurDivergent`: pulled changes altered the server's
   * copy). Only the changed records travel when the server holds our last
   * push; a whole snapshot otherwise, or when the partial one is refused.
   * Pushes are serialised so an older snapshot never lands last.
   */
  pousserSiModifie(serveurDivergent = false): Promise<boolean> {
    const travail = this.filePoussee.then(async () => {
      if (!this.actif) return false;
      if (!serveurDivergent && this.generation === this.generationPoussee) return false;
      const generation = this.generation;
      await this.constructeur.lire();
      const base = this.revisionPoussee;
      this.revisionPoussee = null;
      const delta = base === null ? null : this.constructeur.delta(base);
      if (delta === '') {
        this.revisionPoussee = base;
        this.generationPoussee = generation;
        return false;
      }
      let reponse: { revision: number } | null = null;
      if (delta !== null) {
        reponse = await majSnapshotDeltaWifi(delta).catch(() => null);
      }
      reponse ??= await majSnapshotWifi(this.constructeur.texte());
      this.constructeur.marquerPousse();
      this.revisionPoussee = reponse.revision > 0 ? reponse.revision : null;
      this.generationPoussee = generation;
      await this.publierCalendrier();
      return true;
    });
    this.filePoussee = travail.catch(() => undefined);
    return travail;
  }

  /**
   * Takes the sessions and revision the server reported; listeners hear of
   * it only when one of them moved, so an idle cycle repaints nothing.
   */
  private suivreServeur(sessions: unknown, revision: unknown): void {
    const etat = { ...this.etatCourant };
    if (Array.isArray(sessions)) etat.sessions = sessions;
    if (typeof revision === 'number') etat.revision = revision;
    if (
      etat.revision === this.etatCourant.revision &&
      JSON.stringify(etat.sessions) === JSON.stringify(this.etatCourant.sessions)
    ) {
      return;
    }
    this.etatCourant = etat;
    this.emettre({ type: 'etat', etat });
  }

  /** Applies what the inbox holds, unless it is known to be empty. */
  private async viderBoite(): Promise<BilanBoite> {
    if (this.boiteConnueVide) return { issues: [], comptes: 0, invitations: false };
    const bilan = await appliquerBoite();
    this.boiteConnueVide = true;
    return bilan;
  }

  /**
   * One synchronisation: finish a batch left by an interrupted cycle, pull,
   * store the batch, apply it entry by entry, take back accounts and
   * invitations, then push. One cycle at a time; a request during a cycle is
   * dropped (the timer brings the next one). A failure ends the cycle; what
   * was pulled and not yet applied waits in the inbox.
   */
  async cycleSynchroPartage(): Promise<ResultatCycle> {
    return await this.cycle();
  }

  /**
   * Puts a pulled batch into the inbox, then tells the host it may forget
   * it; false when it carried nothing. The acknowledgement leaves only once
   * the inbox's transaction has committed: until then the host keeps every
   * entry and shows it again, and the inbox takes an entry it already
   * holds only once.
   */
  private async deposer(tire: MutationsTirees): Promise<boolean> {
    if (!lotADeposer(tire)) return false;
    // The server already laid these over its copy: the next push sends
    // the principal's version of each, whatever the store makes of them.
    this.constructeur.forcerEnvoi(clesTirees(tire.mutations));
    this.boiteConnueVide = false;
    await deposerEtAcquitter(tire, () => this.veille?.oublier());
    return true;
  }

  /** A cycle; with `lot`, one the watch already pulled, which is never dropped. */
  private async cycle(lot?: MutationsTirees): Promise<ResultatCycle> {
    if (this.cycleEnCours) return CYCLE_NON_LANCE;
    if (!this.actif) {
      // Sharing stopped while the batch travelled: kept for the next cycle.
      if (lot) await this.deposer(lot).catch(() => false);
      return CYCLE_NON_LANCE;
    }
    this.cycleEnCours = true;
    const resultat: ResultatCycle = { lance: true, appliquees: 0, refusees: 0, pousse: false };
    const bilan = new BilanCycle();
    let reessayer = false;
    try {
      // A batch already pulled goes to the inbox before anything can fail.
      if (lot) await this.deposer(lot);
      bilan.ajouter(await this.viderBoite());
      const tire = lot ?? (await tirerMutationsWifi());
      if (!lot && (await this.deposer(tire))) bilan.ajouter(await this.viderBoite());
      this.suivreServeur(tire.sessions, tire.revision);
      resultat.pousse = await this.pousserSiModifie(bilan.divergent);
    } catch {
      // Ends silently: the inbox keeps the rest, and a cycle one period
      // later takes it up even if nothing else happens meanwhile.
      reessayer = true;
    } finally {
      this.cycleEnCours = false;
      // A push that failed is tried again one period later; so is a batch a
      // failed cycle left in the inbox, whose write was a change of the store.
      if (reessayer || this.generation !== this.generationPoussee) this.programmerCycle();
      if (this.lots.length > 0) void this.prendreLots();
    }
    const { fiches, comptes, invitations, refusees } = bilan;
    resultat.appliquees = fiches;
    resultat.refusees = refusees.length;
    if (fiches > 0 || comptes > 0 || invitations || refusees.length > 0) {
      this.emettre({ type: 'donnees', fiches, comptes, invitations, refusees });
    }
    return resultat;
  }

  async revoquerAppareil(session: SessionPartage): Promise<{ ok: boolean; message: string }> {
    try {
      await revoquerSessionWifi(session.token);
    } catch (erreur) {
      return { ok: false, message: texteErreur(erreur) };
    }
    const identifiant = String(session.identifiant ?? '');
    const appareil = String(session.device_label ?? '');
    await ajouterJournal(
      this.contexte.utilisateurCourant(),
      'REVOCATION_APPAREIL_WIFI',
      `${identifiant} (${appareil})`,
      session.token.slice(0, 10),
    );
    this.changerEtat({
      ...this.etatCourant,
      sessions: this.etatCourant.sessions.filter(
        (s) => !(s && typeof s === 'object' && (s as SessionPartage).token === session.token),
      ),
    });
    return {
      ok: true,
      message: `Appareil « ${identifiant} (${appareil}) » déconnecté et révoqué immédiatement.`,
    };
  }
}
