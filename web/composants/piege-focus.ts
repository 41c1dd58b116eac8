// Keeps the keyboard inside an open modal dialog: Tab from its last control
// goes to its first, Shift+Tab from its first to its last, instead of on to
// the page behind the overlay.
import { useEffect, type RefObject } from 'react';

const FOCALISABLES =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Focuses the first of the candidates that takes the focus; false when none does. */
function focaliserPremier(candidats: readonly HTMLElement[]): boolean {
  for (const c of candidats) {
    c.focus();
    if (c.ownerDocument.activeElement === c) return true;
  }
  return false;
}

/** `ouvert`: whether the dialog is on screen, for a component that stays mounted without it. */
export function usePiegeFocus(boite: RefObject<HTMLElement | null>, ouvert = true): void {
  useEffect(() => {
    const element = boite.current;
    if (!element) return;
    const surTouche = (e: KeyboardEvent): void => {
      if (e.key !== 'Tab' || e.defaultPrevented) return;
      const tous = [...element.querySelectorAll<HTMLElement>(FOCALISABLES)];
      // Controls the layout hides (a narrow screen's) are skipped; without a
      // layout at all, every control counts.
      const affiches = tous.filter((c) => c.getClientRects().length > 0);
      const controles = affiches.length > 0 ? affiches : tous;
      if (controles.length === 0) return;
      const actif = element.ownerDocument.activeElement;
      const premier = controles[0];
      const dernier = controles[controles.length - 1];
      // A control that refuses the focus is passed over for the next one.
      if (e.shiftKey && (actif === premier || actif === element)) {
        if (focaliserPremier([...controles].reverse())) e.preventDefault();
      } else if (!e.shiftKey && actif === dernier) {
        if (focaliserPremier(controles)) e.preventDefault();
      }
    };
    element.addEventListener('keydown', surTouche);
    return () => element.removeEventListener('keydown', surTouche);
  }, [boite, ouvert]);
}
