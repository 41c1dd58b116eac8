// Portrait / landscape choice for a kind of document.
import type { ReactElement } from 'react';
import { NOM_ORIENTATION, orientationRecommandee, type GenreOrientation } from '../documents';
import type { Orientation } from '../documents';
import './selecteur-orientation.css';

interface Proprietes {
  valeur: Orientation;
  genre: GenreOrientation;
  surChangement: (orientation: Orientation) => void;
  compact?: boolean;
  prefixeTestId?: string;
}

export function SelecteurOrientation({
  valeur,
  genre,
  surChangement,
  compact = false,
  prefixeTestId = 'orientation',
}: Proprietes): ReactElement {
  return (
    <div
      className="kalvor-selecteur-orientation"
      role="radiogroup"
      aria-label="Orientation du document A4 (impression et PDF)"
      data-testid={`${prefixeTestId}-selecteur`}
    >
      <span className="kalvor-selecteur-orientation-libelle">Orientation :</span>
      {(['portrait', 'landscape'] as const).map((o) => (
        <button
          key={o}
          type="button"
          role="radio"
          aria-checked={valeur === o}
          className={`kalvor-btn kalvor-btn-compact${valeur === o ? ' kalvor-btn-primaire' : ''}`}
          data-testid={`${prefixeTestId}-${o}`}
          onClick={() => surChangement(o)}
        >
          {NOM_ORIENTATION[o]}
        </button>
      ))}
      {compact ? null : (
        <span className="kalvor-muted">
          (Recommandé : {NOM_ORIENTATION[orientationRecommandee(genre)]})
        </span>
      )}
    </div>
  );
}
