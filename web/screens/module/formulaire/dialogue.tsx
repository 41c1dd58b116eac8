// In-page modal used by the form and the list: the browser's own confirm box
// is never used, and Escape or the backdrop behave like the first button.
import { useEffect, useRef, type ReactNode } from 'react';
import { usePiegeFocus } from '../../../composants';

export interface ProprietesDialogue {
  titre: string;
  testId: string;
  /** Accessible name of the dialog; the title when absent. */
  nom?: string;
  onFermer: () => void;
  children: ReactNode;
  actions: ReactNode;
}

export function Dialogue({ titre, testId, nom, onFermer, children, actions }: ProprietesDialogue) {
  const feuille = useRef<HTMLDivElement>(null);
  usePiegeFocus(feuille);
  useEffect(() => {
    const bouton = feuille.current?.querySelector<HTMLButtonElement>('button');
    bouton?.focus();
  }, []);
  return (
    <div
      className="kalvor-modal-fond"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onFermer();
      }}
    >
      <div
        ref={feuille}
        className="kalvor-modal"
        role="dialog"
        aria-modal="true"
        aria-label={nom ?? titre}
        data-testid={testId}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            onFermer();
          }
        }}
      >
        <h2>{titre}</h2>
        <div className="kalvor-dialogue-corps">{children}</div>
        <div className="kalvor-modal-actions">{actions}</div>
      </div>
    </div>
  );
}

export function DialogueProtectionSaisie(props: {
  onContinuer: () => void;
  onAbandonner: () => void;
  onEnregistrer: () => void;
  enCours?: boolean;
}) {
  return (
    <Dialogue
      titre="Modifications non enregistrées"
      testId="modal-protection-saisie"
      onFermer={props.onContinuer}
      actions={
        <>
          <button
            type="button"
            className="kalvor-btn"
            data-testid="btn-continuer-saisie"
            onClick={props.onContinuer}
          >
            Continuer la saisie
          </button>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-destructif"
            data-testid="btn-abandonner-saisie"
            onClick={props.onAbandonner}
          >
            Abandonner
          </button>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-enregistrer-quitter"
            disabled={props.enCours}
            onClick={props.onEnregistrer}
          >
            Enregistrer
          </button>
        </>
      }
    >
      <p>
        Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter
        ou abandonner vos modifications ?
      </p>
    </Dialogue>
  );
}

export function DialogueSuppression(props: {
  sujet: string;
  onAnnuler: () => void;
  onConfirmer: () => void;
  enCours?: boolean;
}) {
  return (
    <Dialogue
      titre="Confirmer la suppression"
      testId="modal-confirmation-suppression"
      onFermer={props.onAnnuler}
      actions={
        <>
          <button type="button" className="kalvor-btn" onClick={props.onAnnuler}>
            Annuler
          </button>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-destructif"
            data-testid="confirmer-suppression"
            disabled={props.enCours}
            onClick={props.onConfirmer}
          >
            Confirmer la suppression
          </button>
        </>
      }
    >
      <p>
        Voulez-vous supprimer définitivement <strong>{props.sujet}</strong> ? Cette opération est
        enregistrée dans le journal d'audit SHA-256.
      </p>
    </Dialogue>
  );
}
