// The pass-phrase dialog of the encrypted backup, in export or restore mode.
// The phrase lives only in this component's state and goes with it. An export
// asks for the phrase twice: a typo in a hidden field would make a backup no
// one can ever restore.
import { useEffect, useRef, useState, type FormEvent, type ReactElement } from 'react';
import {
  exporterSauvegarde,
  MESSAGE_PHRASE_COURTE,
  phraseAssezLongue,
  restaurerDepuisFichier,
  type FichierSauvegarde,
  type ResultatRestaurationFichier,
  type ResultatSauvegarde,
} from '../../backup';
import { useFermeture, usePiegeFocus } from '../../composants';
import type { Structure } from '../../types';

export type ModeSauvegarde = 'export' | 'import';

/** A restore replaces what is stored: said before the phrase is typed. */
export const AVERTISSEMENT_RESTAURATION =
  'les fiches actuelles de chaque module contenu dans ce fichier seront remplacées par celles de la sauvegarde.';

export const MESSAGE_PHRASES_DIFFERENTES =
  'Les deux saisies de la phrase secrète ne correspondent pas.';

export interface ProprietesDialogueSauvegarde {
  mode: ModeSauvegarde;
  /** The chosen file's bytes, in restore mode. */
  fichier?: FichierSauvegarde;
  structure: Structure;
  utilisateur: string;
  surFermer: () => void;
  /** Called with the outcome once the dialog's work closes it. */
  surTermine: (resultat: ResultatSauvegarde | ResultatRestaurationFichier) => void;
}

export function DialogueSauvegarde(p: ProprietesDialogueSauvegarde): ReactElement {
  const [phrase, setPhrase] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [erreur, setErreur] = useState('');
  const [enCours, setEnCours] = useState(false);
  const champ = useRef<HTMLInputElement>(null);
  const boite = useRef<HTMLFormElement>(null);
  usePiegeFocus(boite);
  const { surFermer } = p;
  // Back and Escape close the dialog like "Annuler", except while the work runs.
  const fermer = (): void => {
    if (!enCours) surFermer();
  };
  useFermeture(true, fermer);
  // Keyboard users type at once, and return to the button that opened the
  // dialog when it closes (without scrolling: the outcome card comes first).
  useEffect(() => {
    const precedent = document.activeElement as HTMLElement | null;
    champ.current?.focus();
    return () => precedent?.focus?.({ preventScroll: true });
  }, []);
  // On a small screen the dialog scrolls under its action row: an error
  // comes to the middle of the dialog, clear of the buttons.
  const ligneErreur = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (erreur) ligneErreur.current?.scrollIntoView?.({ block: 'center' });
  }, [erreur]);

  const soumettre = async (e: FormEvent): Promise<void> => {
    e.preventDefault();
    if (enCours) return;
    if (!phraseAssezLongue(phrase)) {
      setErreur(MESSAGE_PHRASE_COURTE);
      return;
    }
    if (p.mode === 'export' && confirmation !== phrase) {
      setErreur(MESSAGE_PHRASES_DIFFERENTES);
      return;
    }
    setEnCours(true);
    setErreur('');
    const r =
      p.mode === 'export'
        ? await exporterSauvegarde(phrase, { ...p.structure })
        : await restaurerDepuisFichier(p.fichier ?? '', phrase, p.utilisateur);
    setEnCours(false);
    if (r.fermer) p.surTermine(r);
    else setErreur(r.message);
  };

  const titre =
    p.mode === 'export' ? 'Exporter une sauvegarde chiffrée' : 'Restaurer une sauvegarde chiffrée';
  return (
    <div className="kalvor-modal-fond">
      <form
        ref={boite}
        className="kalvor-modal kalvor-modal-sauvegarde"
        role="dialog"
        aria-modal="true"
        aria-label="Sauvegarde chiffrée AES-256-GCM"
        data-testid="modal-sauvegarde"
        onSubmit={(e) => void soumettre(e)}
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          fermer();
        }}
      >
        <h2>{titre}</h2>
        <p className="kalvor-muted">
          Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette
          phrase secrète.
        </p>
        {p.mode === 'import' && (
          <p data-testid="avertissement-restauration">
            <strong>Attention :</strong> {AVERTISSEMENT_RESTAURATION}
          </p>
        )}
        <div className="kalvor-champ">
          <label htmlFor="phrase-sec">Phrase secrète *</label>
          <input
            ref={champ}
            id="phrase-sec"
            type="password"
            data-testid="input-phrase-sauvegarde"
            placeholder="6 caractères minimum"
            autoComplete="off"
            value={phrase}
            onChange={(e) => {
              setPhrase(e.target.value);
              setErreur('');
            }}
          />
        </div>
        {p.mode === 'export' && (
          <div className="kalvor-champ">
            <label htmlFor="phrase-sec-confirmation">Confirmer la phrase secrète *</label>
            <input
              id="phrase-sec-confirmation"
              type="password"
              data-testid="input-phrase-confirmation"
              autoComplete="off"
              value={confirmation}
              onChange={(e) => {
                setConfirmation(e.target.value);
                setErreur('');
              }}
            />
          </div>
        )}
        {erreur && (
          <p
            ref={ligneErreur}
            role="alert"
            className="kalvor-message-erreur"
            data-testid="erreur-sauvegarde"
          >
            {erreur}
          </p>
        )}
        {enCours && (
          <p role="status" className="kalvor-muted">
            {p.mode === 'export' ? 'Chiffrement en cours…' : 'Déchiffrement en cours…'}
          </p>
        )}
        <div className="kalvor-modal-actions">
          <button type="button" className="kalvor-btn" disabled={enCours} onClick={surFermer}>
            Annuler
          </button>
          <button
            type="submit"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="confirmer-sauvegarde"
            disabled={enCours}
          >
            {p.mode === 'export' ? 'Chiffrer et enregistrer' : 'Déchiffrer et restaurer'}
          </button>
        </div>
      </form>
    </div>
  );
}
