// The rendered slice of a list table. Only a slice of the rows is rendered and
// it grows as the user scrolls near its end, so 10 000 records never mean
// 10 000 DOM rows.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { ValeursFiche } from '../../core';

const LIGNES_INITIALES = 40;
const LIGNES_PAR_AJOUT = 120;

export function useTranche(lignes: readonly ValeursFiche[]) {
  // New rows (a keystroke, a sort) start again from the first slice, decided
  // during render so that no second render is needed.
  const [etat, setEtat] = useState({ lignes, limite: LIGNES_INITIALES });
  const limite = etat.lignes === lignes ? etat.limite : LIGNES_INITIALES;
  const setLimite = useCallback(
    (f: (l: number) => number) =>
      setEtat((e) => ({ lignes, limite: f(e.lignes === lignes ? e.limite : LIGNES_INITIALES) })),
    [lignes],
  );
  const sentinelle = useRef<HTMLTableRowElement>(null);
  useEffect(() => {
    const cible = sentinelle.current;
    if (!cible || typeof IntersectionObserver === 'undefined') return;
    const observateur = new IntersectionObserver(
      (entrees) => {
        if (entrees.some((e) => e.isIntersecting)) setLimite((l) => l + LIGNES_PAR_AJOUT);
      },
      { rootMargin: '600px' },
    );
    observateur.observe(cible);
    return () => observateur.disconnect();
  }, [limite, lignes, setLimite]);
  return {
    visibles: lignes.slice(0, limite),
    reste: Math.max(0, lignes.length - limite),
    sentinelle,
  };
}

export function Sentinelle({
  reste,
  colonnes,
  cible,
}: {
  reste: number;
  colonnes: number;
  cible: RefObject<HTMLTableRowElement>;
}) {
  if (reste === 0) return null;
  return (
    <tr ref={cible} className="kalvor-ligne-suite">
      <td colSpan={colonnes}>{reste} ligne(s) de plus…</td>
    </tr>
  );
}
