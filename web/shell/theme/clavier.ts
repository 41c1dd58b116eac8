// Keeps the class `kalvor-kb-open` on the root element while a phone's
// on-screen keyboard is likely shown, so the bottom bar steps aside.

export const CLASSE_CLAVIER_OUVERT = 'kalvor-kb-open';
export const RATIO_VIEWPORT_CLAVIER = 0.78;
export const DELAI_PERTE_FOCUS_MS = 40;
const LARGEUR_ETROITE_PX = 640;
const TYPES_SANS_CLAVIER = new Set([
  'checkbox',
  'radio',
  'range',
  'file',
  'button',
  'submit',
  'reset',
  'color',
]);

export function estChampTexte(element: Element | null): boolean {
  if (!element) return false;
  const nom = element.tagName;
  if (nom === 'TEXTAREA' || nom === 'SELECT') return true;
  if (nom !== 'INPUT') return false;
  return !TYPES_SANS_CLAVIER.has((element as HTMLInputElement).type);
}

export function clavierProbablementOuvert(): boolean {
  if (window.innerWidth >= LARGEUR_ETROITE_PX) return false;
  const vv = window.visualViewport;
  if (vv && vv.height < window.innerHeight * RATIO_VIEWPORT_CLAVIER) return true;
  return estChampTexte(document.activeElement);
}

/** Starts the watch; returns the function that stops it. */
export function surveillerClavier(): () => void {
  let minuterie: ReturnType<typeof setTimeout> | undefined;
  const evaluer = (): void => {
    document.documentElement.classList.toggle(CLASSE_CLAVIER_OUVERT, clavierProbablementOuvert());
  };
  const surPerte = (): void => {
    clearTimeout(minuterie);
    minuterie = setTimeout(evaluer, DELAI_PERTE_FOCUS_MS);
  };
  const surEntree = (): void => {
    clearTimeout(minuterie);
    evaluer();
  };
  document.addEventListener('focusin', surEntree);
  document.addEventListener('focusout', surPerte);
  window.addEventListener('resize', evaluer);
  window.visualViewport?.addEventListener('resize', evaluer);
  evaluer();
  return () => {
    clearTimeout(minuterie);
    document.removeEventListener('focusin', surEntree);
    document.removeEventListener('focusout', surPerte);
    window.removeEventListener('resize', evaluer);
    window.visualViewport?.removeEventListener('resize', evaluer);
  };
}
