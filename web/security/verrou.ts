// Inactivity and background watch: locks the principal device after 15 minutes
// without touch or key, or after 15 minutes hidden. Clock and timers are
// injected so the rules can be exercised without waiting.

export const DELAI_INACTIVITE_PRINCIPAL_MS = 15 * 60 * 1000;
export const DELAI_INACTIVITE_COLLABORATEUR_MS = 5 * 60 * 1000;
export const PERIODE_SURVEILLANCE_MS = 15 * 1000;

export const MOTIF_VERROU_MANUEL = 'Session verrouillée manuellement.';
export const MOTIF_VERROU_INACTIVITE = "Verrouillage automatique après 15 minutes d'inactivité.";
export const MOTIF_VERROU_ARRIERE_PLAN =
  'Verrouillage automatique après 15 minutes en arrière-plan.';
export const MESSAGE_EXPIRATION_COLLABORATEUR =
  "Session Wi-Fi expirée après 5 minutes d'inactivité.";
export const MESSAGE_ARRIERE_PLAN_COLLABORATEUR =
  "Session Wi-Fi fermée après 5 minutes d'inactivité.";

export type CauseVerrou = 'inactivite' | 'arriere-plan';

export interface Horloge {
  maintenant(): number;
  programmer(rappel: () => void, periodeMs: number): () => void;
}

export const horlogeSysteme: Horloge = {
  maintenant: () => Date.now(),
  programmer(rappel, periodeMs) {
    const id = setInterval(rappel, periodeMs);
    return () => clearInterval(id);
  },
};

export interface CibleEvenements {
  addEventListener(type: string, f: () => void): void;
  removeEventListener(type: string, f: () => void): void;
}

export interface OptionsSurveillance {
  limiteMs: number;
  surExpiration(cause: CauseVerrou): void;
  horloge?: Horloge;
  fenetre?: CibleEvenements;
  document?: CibleEvenements & { visibilityState?: string; hidden?: boolean };
}

/** Starts the watch; the returned function removes its timer and listeners. */
export function surveillanceInactivite(options: OptionsSurveillance): () => void {
  const horloge = options.horloge ?? horlogeSysteme;
  const fen = options.fenetre ?? window;
  const doc = options.document ?? document;
  let derniereActivite = horloge.maintenant();
  let masqueDepuis: number | null = null;
  let termine = false;

  const expirer = (cause: CauseVerrou): void => {
    if (termine) return;
    arreter();
    options.surExpiration(cause);
  };
  const activite = (): void => {
    derniereActivite = horloge.maintenant();
  };
  const verifier = (): void => {
    if (horloge.maintenant() - derniereActivite >= options.limiteMs) expirer('inactivite');
  };
  const visibilite = (): void => {
    const cache = doc.visibilityState === 'hidden' || doc.hidden === true;
    if (cache) {
      masqueDepuis = horloge.maintenant();
      return;
    }
    if (masqueDepuis !== null && horloge.maintenant() - masqueDepuis >= options.limiteMs) {
      expirer('arriere-plan');
      return;
    }
    masqueDepuis = null;
  };

  fen.addEventListener('pointerdown', activite);
  fen.addEventListener('keydown', activite);
  doc.addEventListener('visibilitychange', visibilite);
  const annulerMinuterie = horloge.programmer(verifier, PERIODE_SURVEILLANCE_MS);

  function arreter(): void {
    if (termine) return;
    termine = true;
    annulerMinuterie();
    fen.removeEventListener('pointerdown', activite);
    fen.removeEventListener('keydown', activite);
    doc.removeEventListener('visibilitychange', visibilite);
  }
  return arreter;
}
