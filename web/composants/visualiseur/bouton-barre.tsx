// A compact button of the viewer's bars.
import type { ReactElement, ReactNode } from 'react';

/** A compact button of the viewer's bars; `actif` marks the chosen fit mode. */
export function BoutonBarre(p: {
  id: string;
  libelle?: string;
  titre?: string;
  actif?: boolean;
  desactive?: boolean;
  onClick: () => void;
  children: ReactNode;
}): ReactElement {
  return (
    <button
      type="button"
      className={`kalvor-btn kalvor-btn-compact${p.actif ? ' kalvor-actif' : ''}`}
      data-testid={p.id}
      aria-label={p.libelle}
      title={p.titre}
      disabled={p.desactive}
      onClick={p.onClick}
    >
      {p.children}
    </button>
  );
}
