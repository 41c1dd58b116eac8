// Tells the page, in French, that the host serving it over HTTP has
// stopped ("Quitter", a closed console): instead of a network error, or a
// chunk of the page that fails to load, the user reads what happened and
// what to do. A failed call, a failed chunk or a return to the page makes
// it ask the host whether it is still there; a slow timer does too.
import { hoteBureau, texteErreur } from './detection';

export const MESSAGE_HOTE_FERME =
  "KALVOR Quorvane a été fermé. Relancez l'application pour continuer.";
/** Answers without the session's secret: the host is there or not. */
export const ROUTE_PRESENCE_HOTE = '/__hote/identite';
export const PERIODE_PRESENCE_MS = 5000;

const SIGNE_RESEAU =
  /Hôte injoignable|Failed to fetch|dynamically imported module|Importing a module script failed|NetworkError|Load failed/i;

/** Whether an error reads as the host gone rather than a refusal it gave. */
export function erreurDeReseau(erreur: unknown): boolean {
  return SIGNE_RESEAU.test(texteErreur(erreur));
}

async function hoteRepond(): Promise<boolean> {
  try {
    await fetch(ROUTE_PRESENCE_HOTE, { cache: 'no-store', credentials: 'same-origin' });
    return true;
  } catch {
    return false;
  }
}

/**
 * Calls `surEtat(true)` once the host no longer answers, and `surEtat(false)`
 * if it answers again (a host restarted on the same address). Only a host
 * reached over HTTP can stop under the page; elsewhere nothing is watched.
 */
export function surveillerFermetureHote(
  surEtat: (ferme: boolean) => void,
  periodeMs: number = PERIODE_PRESENCE_MS,
): () => void {
  if (typeof window === 'undefined' || !hoteBureau()?.route) return () => undefined;
  let ferme = false;
  let enVol = false;
  const verifier = (): void => {
    if (enVol) return;
    enVol = true;
    void hoteRepond().then((present) => {
      enVol = false;
      if (present === !ferme) return;
      ferme = !present;
      surEtat(ferme);
    });
  };
  const surRejet = (e: PromiseRejectionEvent): void => {
    if (erreurDeReseau(e.reason)) verifier();
  };
  const surErreur = (e: ErrorEvent): void => {
    if (erreurDeReseau(e.message)) verifier();
  };
  const surVisibilite = (): void => {
    if (document.visibilityState === 'visible') verifier();
  };
  // Vite's event for a chunk that could not be loaded.
  window.addEventListener('vite:preloadError', verifier);
  window.addEventListener('unhandledrejection', surRejet);
  window.addEventListener('error', surErreur);
  window.addEventListener('focus', verifier);
  document.addEventListener('visibilitychange', surVisibilite);
  window.addEventListener('kalvor-hote-injoignable', verifier);
  const minuterie = setInterval(verifier, periodeMs);
  return () => {
    window.removeEventListener('vite:preloadError', verifier);
    window.removeEventListener('unhandledrejection', surRejet);
    window.removeEventListener('error', surErreur);
    window.removeEventListener('focus', verifier);
    document.removeEventListener('visibilitychange', surVisibilite);
    window.removeEventListener('kalvor-hote-injoignable', verifier);
    clearInterval(minuterie);
  };
}

/** Said by a host call that got no answer: the watch then asks the host. */
export function signalerHoteInjoignable(erreur: unknown): void {
  if (typeof window === 'undefined' || !erreurDeReseau(erreur)) return;
  window.dispatchEvent(new Event('kalvor-hote-injoignable'));
}
