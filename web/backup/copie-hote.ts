// Keeps the host's copy of the club current: after the store's changes
// settle (the store watch, then a quiet delay), the club is gathered and
// handed to the host. A worker reads the store and writes the JSON; when the
// host is reached over HTTP it sends it too, so a club of thousands of
// records costs the page's thread next to nothing. The desktop window's
// bridge is the page's own: there the page sends the worker's text. Without
// a worker the page does it all itself.
import { surveillerTables, TABLE_DISPONIBILITES, TABLES_MODULES, type BaseKalvor } from '../core';
import { copieHotePossible, ecrireCopieClub, routeCopieHote, texteErreur } from '../bridge';
import { construireCopieClub } from './copie-club';
import type { DemandeOuvrierCopie, ReponseOuvrierCopie } from './ouvrier-copie';

/** Quiet time after the last change before the copy is written. */
export const DELAI_COPIE_MS = 2000;
/** Changes that never settle (a busy team) still get a copy this often. */
export const ATTENTE_MAX_COPIE_MS = 30000;
const TABLES_COPIE = [...TABLES_MODULES, 'comptes', 'parametres', 'journal', TABLE_DISPONIBILITES];

export interface EtatCopieHote {
  /** Instant of the last copy the host took. */
  derniere?: string;
  /** Why the last attempt failed, in French. */
  erreur?: string;
}

export interface OptionsGardienCopie {
  base?: BaseKalvor;
  delaiMs?: number;
  attenteMaxMs?: number;
  /** False keeps the work on the page (tests, hosts reached without HTTP). */
  ouvrier?: boolean;
  surEtat?: (etat: EtatCopieHote) => void;
}

export class GardienCopieClub {
  private minuterie: ReturnType<typeof setTimeout> | null = null;
  /** When the oldest change not yet in a copy was seen. */
  private attendDepuis: number | null = null;
  private enCours: Promise<void> | null = null;
  private encore = false;
  private ouvrier: Worker | null | undefined;
  private numero = 0;
  private readonly attentes = new Map<number, (r: ReponseOuvrierCopie) => void>();
  private etat: EtatCopieHote = {};

  constructor(private readonly options: OptionsGardienCopie = {}) {}

  /** Watches the store and writes a first copy; returns the function that stops. */
  demarrer(): () => void {
    if (!copieHotePossible()) return () => undefined;
    const arreterVeille = surveillerTables(TABLES_COPIE, () => this.planifier(), this.options.base);
    // A page about to be hidden or closed does not wait for the quiet delay.
    const surVisibilite = (): void => {
      if (document.visibilityState === 'hidden' && this.minuterie) void this.ecrireMaintenant();
    };
    document.addEventListener('visibilitychange', surVisibilite);
    this.planifier();
    return () => {
      arreterVeille();
      document.removeEventListener('visibilitychange', surVisibilite);
      if (this.minuterie) clearTimeout(this.minuterie);
      this.minuterie = null;
      this.ouvrier?.terminate();
      this.ouvrier = null;
      for (const rappel of this.attentes.values()) rappel({ id: 0, ok: false, message: 'arrêt' });
      this.attentes.clear();
    };
  }

  lireEtat(): EtatCopieHote {
    return this.etat;
  }

  private planifier(): void {
    if (this.minuterie) clearTimeout(this.minuterie);
    const maintenant = Date.now();
    this.attendDepuis ??= maintenant;
    const reste =
      (this.options.attenteMaxMs ?? ATTENTE_MAX_COPIE_MS) - (maintenant - this.attendDepuis);
    this.minuterie = setTimeout(
      () => void this.ecrireMaintenant(),
      Math.max(0, Math.min(this.options.delaiMs ?? DELAI_COPIE_MS, reste)),
    );
  }

  /** Writes now; a write already running is followed by one more. */
  async ecrireMaintenant(): Promise<void> {
    if (this.minuterie) clearTimeout(this.minuterie);
    this.minuterie = null;
    this.attendDepuis = null;
    if (this.enCours) {
      this.encore = true;
      return await this.enCours;
    }
    this.enCours = (async () => {
      try {
        do {
          this.encore = false;
          await this.ecrireUneFois();
        } while (this.encore);
      } finally {
        this.enCours = null;
      }
    })();
    return await this.enCours;
  }

  private async ecrireUneFois(): Promise<void> {
    const maintenant = new Date();
    try {
      const reponse =
        this.options.ouvrier === false ? null : await this.parOuvrier(routeCopieHote());
      if (reponse && !reponse.ok) {
        this.changerEtat({ ...this.etat, erreur: reponse.message });
        return;
      }
      let texte: string | null | undefined = reponse?.texte;
      if (!reponse || reponse.parPage)
        texte = await construireCopieClub(this.options.base, maintenant);
      if (typeof texte === 'string') {
        const ecrite = await ecrireCopieClub(texte);
        if (!ecrite.ok) {
          this.changerEtat({ ...this.etat, erreur: ecrite.message });
          return;
        }
      } else if (!reponse?.ecrite) return;
      this.changerEtat({ derniere: maintenant.toISOString() });
    } catch (erreur) {
      this.changerEtat({ ...this.etat, erreur: texteErreur(erreur) });
    }
  }

  private changerEtat(etat: EtatCopieHote): void {
    this.etat = etat;
    this.options.surEtat?.(etat);
  }

  /** The worker's answer, or null when no worker runs here (the page then works itself). */
  private async parOuvrier(route: string | null): Promise<ReponseOuvrierCopie | null> {
    const ouvrier = this.lancerOuvrier();
    if (!ouvrier) return null;
    const id = ++this.numero;
    return await new Promise((ok) => {
      this.attentes.set(id, ok);
      const demande: DemandeOuvrierCopie = route ? { id, route } : { id };
      ouvrier.postMessage(demande);
    });
  }

  private lancerOuvrier(): Worker | null {
    if (this.ouvrier !== undefined) return this.ouvrier;
    if (typeof Worker === 'undefined') return (this.ouvrier = null);
    try {
      this.ouvrier = new Worker(new URL('./ouvrier-copie.ts', import.meta.url), {
        type: 'module',
      });
    } catch {
      return (this.ouvrier = null);
    }
    this.ouvrier.onmessage = (e: MessageEvent<ReponseOuvrierCopie>) => {
      const rappel = this.attentes.get(e.data.id);
      this.attentes.delete(e.data.id);
      rappel?.(e.data);
    };
    // A worker that never loaded: the writes it held are redone by the page.
    this.ouvrier.onerror = () => {
      this.ouvrier?.terminate();
      this.ouvrier = null;
      const enAttente = [...this.attentes.entries()];
      this.attentes.clear();
      for (const [id, rappel] of enAttente) rappel({ id, ok: true, ecrite: false, parPage: true });
    };
    return this.ouvrier;
  }
}
