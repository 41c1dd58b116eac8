// Shown at start instead of the owner creation when the store is empty and
// the host keeps a copy of the club: the owner chooses to bring it back or
// to start a new club. Nothing is restored without that choice.
import { useState } from 'react';
import { restaurerCopie, type OffreCopieClub } from '../../backup';

export interface ProprietesEcranCopieClub {
  offre: OffreCopieClub;
  /** The club is back in the store; `message` says what returned. */
  surRestauration(message: string): void | Promise<void>;
  /** Go on without it (a new club, or nothing to restore). */
  surIgnorer(): void;
}

export function EcranCopieClub({ offre, surRestauration, surIgnorer }: ProprietesEcranCopieClub) {
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);

  const restaurer = async (): Promise<void> => {
    if (offre.type !== 'offre' || enCours) return;
    setEnCours(true);
    setMessage('Restauration du club…');
    const r = await restaurerCopie(offre.copie);
    setEnCours(false);
    if (!r.ok) {
      setMessage(r.message);
      return;
    }
    await surRestauration(r.message);
  };

  return (
    <section className="kalvor-carte kalvor-copie-club" data-testid="ecran-copie-club">
      <h2>Retrouver le club</h2>
      {offre.type === 'offre' ? (
        <>
          {offre.avertissement && (
            <p className="kalvor-message-erreur" data-testid="avertissement-copie-club">
              {offre.avertissement}
            </p>
          )}
          <p data-testid="question-copie-club">{offre.question}</p>
          <div className="kalvor-actions">
            <button
              type="button"
              className="kalvor-btn kalvor-btn-primaire"
              data-testid="btn-restaurer-copie-club"
              disabled={enCours}
              onClick={() => void restaurer()}
            >
              Restaurer le club
            </button>
            <button
              type="button"
              className="kalvor-btn"
              data-testid="btn-ignorer-copie-club"
              disabled={enCours}
              onClick={surIgnorer}
            >
              Créer un nouveau club
            </button>
          </div>
        </>
      ) : (
        <>
          <p className="kalvor-message-erreur" data-testid="refus-copie-club">
            {offre.message}
          </p>
          <button
            type="button"
            className="kalvor-btn"
            data-testid="btn-ignorer-copie-club"
            onClick={surIgnorer}
          >
            Continuer
          </button>
        </>
      )}
      {message && (
        <p role="status" data-testid="message-copie-club">
          {message}
        </p>
      )}
    </section>
  );
}
