// The action sheet of one row on a narrow screen: open, edit, the row's
// document actions, delete.
import type { DefinitionModule, ValeursFiche } from '../../core';
import { referenceFiche } from './colonnes';
import { ActionsDocumentsLigne } from './emplacements';

export interface ProprietesMenuLigne {
  module: DefinitionModule;
  fiche: ValeursFiche;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  fermer: () => void;
  onOuvrir: (fiche: ValeursFiche) => void;
  onModifier: (fiche: ValeursFiche) => void;
  onSupprimer: (ids: string[], sujet: string) => void;
}

export function MenuLigne({
  module,
  fiche,
  peutEcrire,
  peutSupprimer,
  fermer,
  onOuvrir,
  onModifier,
  onSupprimer,
}: ProprietesMenuLigne) {
  const reference = referenceFiche(fiche);
  return (
    <div
      className="kalvor-modal-fond kalvor-feuille-fond"
      onMouseDown={(e) => e.target === e.currentTarget && fermer()}
    >
      <div
        className="kalvor-feuille-actions"
        role="dialog"
        aria-label={reference}
        data-testid={`menu-actions-ligne-${module.id}`}
      >
        <div className="kalvor-feuille-barre">
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid="btn-retour-actions-ligne"
            onClick={fermer}
          >
            Retour
          </button>
          <strong>{reference}</strong>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid="btn-fermer-actions-ligne"
            onClick={fermer}
          >
            Fermer
          </button>
        </div>
        <button
          type="button"
          className="kalvor-btn"
          data-testid={`action-ouvrir-${module.id}`}
          onClick={() => onOuvrir(fiche)}
        >
          Ouvrir la fiche détaillée
        </button>
        {peutEcrire && (
          <button
            type="button"
            className="kalvor-btn"
            data-testid={`modifier-ligne-${module.id}`}
            onClick={() => onModifier(fiche)}
          >
            Modifier l'enregistrement
          </button>
        )}
        <ActionsDocumentsLigne module={module} fiche={fiche} fermer={fermer} />
        {peutSupprimer && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-destructif"
            onClick={() => onSupprimer([String(fiche.id)], reference)}
          >
            Supprimer
          </button>
        )}
      </div>
    </div>
  );
}
