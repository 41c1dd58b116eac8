// The Back stack. While an overlay (viewer, menu, date picker, dialog, form,
// drawer) is open it holds a closer here; Back closes the most recently
// opened one, and only when none is open does the shell step back through
// its navigation history.
import { createContext, useContext, useEffect, useRef, type ReactNode } from 'react';

export interface PileFermeture {
  /** Adds a closer on top; the returned function takes it off again. */
  empiler(fermer: () => void): () => void;
  /** Runs and removes the top closer; false when nothing was open. */
  fermerDessus(): boolean;
  taille(): number;
}

export function creerPileFermeture(): PileFermeture {
  const entrees: { fermer: () => void }[] = [];
  return {
    empiler(fermer) {
      const entree = { fermer };
      entrees.push(entree);
      return () => {
        const i = entrees.indexOf(entree);
        if (i >= 0) entrees.splice(i, 1);
      };
    },
    fermerDessus() {
      const entree = entrees.pop();
      if (!entree) return false;
      entree.fermer();
      return true;
    },
    taille: () => entrees.length,
  };
}

// Outside a provider (a component rendered alone) overlays still register,
// on a stack nobody pops.
const ContexteFermeture = createContext<PileFermeture>(creerPileFermeture());

export function FournisseurFermeture({
  pile,
  children,
}: {
  pile: PileFermeture;
  children: ReactNode;
}) {
  return <ContexteFermeture.Provider value={pile}>{children}</ContexteFermeture.Provider>;
}

/**
 * Registers `fermer` as Back's target while `ouvert` is true. The latest
 * `fermer` is called, so callers need not memoise it.
 */
export function useFermeture(ouvert: boolean, fermer: () => void): void {
  const pile = useContext(ContexteFermeture);
  const dernier = useRef(fermer);
  useEffect(() => {
    dernier.current = fermer;
  });
  useEffect(() => {
    if (!ouvert) return;
    return pile.empiler(() => dernier.current());
  }, [ouvert, pile]);
}
