// The team calendar handed to the LAN server with the snapshot, so phones
// that subscribed to its address see the fixtures and sessions as they are
// now. The host keeps the address's secret and tells the page the path.
import { majCalendrierWifi } from '../../bridge';

/** Builds the calendar text from the store as it is now. */
export type ConstructeurCalendrier = () => Promise<string>;

export class PublicationCalendrier {
  private chemin: string | null = null;
  private dernierTexte: string | null = null;

  constructor(private readonly construire: ConstructeurCalendrier | undefined) {}

  /** The path of the subscription address on the server, once the host took a calendar. */
  get cheminAbonnement(): string | null {
    return this.chemin;
  }

  /**
   * Sends the calendar when its text changed since the last one the host
   * took. A failure keeps the last path (the host still serves the last
   * calendar) and is retried at the next push.
   */
  async publier(): Promise<boolean> {
    if (!this.construire) return false;
    const texte = await this.construire();
    // The stamp of the build changes every time; only the events count.
    const contenu = texte.replace(/^DTSTAMP:.*$/gm, '');
    if (contenu === this.dernierTexte && this.chemin) return false;
    const { chemin } = await majCalendrierWifi(texte);
    this.chemin = chemin;
    this.dernierTexte = contenu;
    return true;
  }

  /** The server stopped: the next start sends the calendar again. */
  oublier(): void {
    this.chemin = null;
    this.dernierTexte = null;
  }
}

/** The address a phone's calendar app subscribes to; null while there is none. */
export function adresseAbonnement(urlBase: string, chemin: string | null): string | null {
  if (!urlBase || !chemin) return null;
  return `${urlBase.replace(/\/+$/, '')}${chemin}`;
}
