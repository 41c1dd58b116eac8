// Guarded browser storage: a hostile or absent store never breaks the page.
// A failed read gives null, a failed write is ignored.

function zone(type: 'localStorage' | 'sessionStorage'): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window[type];
  } catch {
    return null;
  }
}

function lire(type: 'localStorage' | 'sessionStorage', cle: string): string | null {
  try {
    const valeur = zone(type)?.getItem(cle);
    return typeof valeur === 'string' ? valeur : null;
  } catch {
    return null;
  }
}

function ecrire(type: 'localStorage' | 'sessionStorage', cle: string, valeur: string): void {
  try {
    zone(type)?.setItem(cle, valeur);
  } catch {
    // Quota or private mode: the setting still applies for this display.
  }
}

function retirer(type: 'localStorage' | 'sessionStorage', cle: string): void {
  try {
    zone(type)?.removeItem(cle);
  } catch {
    // Nothing to undo.
  }
}

export const lireLocal = (cle: string): string | null => lire('localStorage', cle);
export const ecrireLocal = (cle: string, valeur: string): void =>
  ecrire('localStorage', cle, valeur);
export const retirerLocal = (cle: string): void => retirer('localStorage', cle);
export const lireSession = (cle: string): string | null => lire('sessionStorage', cle);
export const ecrireSession = (cle: string, valeur: string): void =>
  ecrire('sessionStorage', cle, valeur);
export const retirerSession = (cle: string): void => retirer('sessionStorage', cle);

/** Parses stored JSON; broken text reads as null. */
export function lireJsonLocal(cle: string): unknown {
  const texte = lireLocal(cle);
  if (texte === null) return null;
  try {
    return JSON.parse(texte) as unknown;
  } catch {
    return null;
  }
}

export const CLE_SESSION_UID = 'kalvor-session-uid';
