// The device's count of wrong PINs and recovery codes. Five are free; each
// later one doubles the wait before the next try, up to a ceiling: guessing
// the million PINs becomes hopeless, and the owner is never shut out for good.
// The count lives in the store, so a reload does not reset it.
import { ecrireMeta, lireMeta, type BaseKalvor } from '../core';

export const CLE_ESSAIS_DEVERROUILLAGE = 'essais_deverrouillage';
export const ECHECS_SANS_DELAI = 5;
export const DELAI_PREMIER_MS = 30_000;
export const DELAI_MAX_MS = 15 * 60_000;

export interface EtatEssais {
  echecs: number;
  /** No try is taken before this instant (ms since 1970). */
  prochain_essai_ms: number;
}

const ETAT_INITIAL: EtatEssais = { echecs: 0, prochain_essai_ms: 0 };

/** Wait after the n-th consecutive failure. */
export function delaiApresEchecs(echecs: number): number {
  if (echecs < ECHECS_SANS_DELAI) return 0;
  const doublements = Math.min(echecs - ECHECS_SANS_DELAI, 20);
  return Math.min(DELAI_PREMIER_MS * 2 ** doublements, DELAI_MAX_MS);
}

export function apresEchec(etat: EtatEssais, maintenantMs: number): EtatEssais {
  const echecs = etat.echecs + 1;
  return { echecs, prochain_essai_ms: maintenantMs + delaiApresEchecs(echecs) };
}

/** Milliseconds left before a try is taken; 0 when one may be made now. */
export function attenteRestanteMs(etat: EtatEssais, maintenantMs: number): number {
  // A clock set back must not stretch the wait beyond its longest.
  return Math.max(0, Math.min(etat.prochain_essai_ms - maintenantMs, DELAI_MAX_MS));
}

/** "2 min 05 s", "45 s": the countdown under the PIN field. */
export function texteAttente(ms: number): string {
  const secondes = Math.ceil(ms / 1000);
  if (secondes < 60) return `${secondes} s`;
  const minutes = Math.floor(secondes / 60);
  return `${minutes} min ${String(secondes % 60).padStart(2, '0')} s`;
}

export function messageAttente(ms: number): string {
  return `Trop d'essais erronés. Nouvel essai possible dans ${texteAttente(ms)}.`;
}

function lireEtat(valeur: unknown): EtatEssais {
  if (!valeur || typeof valeur !== 'object') return { ...ETAT_INITIAL };
  const v = valeur as Record<string, unknown>;
  const echecs = typeof v.echecs === 'number' && v.echecs >= 0 ? Math.floor(v.echecs) : 0;
  const prochain = typeof v.prochain_essai_ms === 'number' ? v.prochain_essai_ms : 0;
  return { echecs, prochain_essai_ms: prochain };
}

/** The stored count, read and written through the store. */
export class GardeEssais {
  constructor(
    private readonly base?: BaseKalvor,
    private readonly horloge: () => number = Date.now,
  ) {}

  async lire(): Promise<EtatEssais> {
    return lireEtat(await lireMeta<unknown>(CLE_ESSAIS_DEVERROUILLAGE, null, this.base));
  }

  async attenteMs(): Promise<number> {
    return attenteRestanteMs(await this.lire(), this.horloge());
  }

  /** Counts a wrong entry; returns the wait it imposes. */
  async echec(): Promise<number> {
    const etat = apresEchec(await this.lire(), this.horloge());
    try {
      await ecrireMeta(CLE_ESSAIS_DEVERROUILLAGE, etat, this.base);
    } catch {
      // The wait still applies on this screen; a store that cannot write
      // cannot be unlocked into either.
    }
    return attenteRestanteMs(etat, this.horloge());
  }

  async reussite(): Promise<void> {
    try {
      await ecrireMeta(CLE_ESSAIS_DEVERROUILLAGE, ETAT_INITIAL, this.base);
    } catch {
      // Same as above.
    }
  }
}
