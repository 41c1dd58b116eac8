// "Code PIN oublié ?": the recovery code given at creation sets a new PIN
// typed twice; the code is then spent and a new one is shown once.
import { useState, type FormEvent } from 'react';
import { texteErreur } from '../../bridge';
import type { Compte } from '../../core';
import { CarteCodeSecours, ChampPin } from '../../composants';
import { reinitialiserPinParSecours, type GardeEssais } from '../../security';
import type { Structure } from '../../types';
import './ecran-pin.css';

export interface ProprietesEcranSecoursPin {
  comptes: readonly Compte[];
  structure: Structure;
  /** The account with its new PIN, once the new recovery code has been seen. */
  surReinitialisation(compte: Compte): void;
  surAnnulation(): void;
  deriver?: (secret: string, sel: string) => Promise<string>;
  essais?: GardeEssais;
}

export function EcranSecoursPin(p: ProprietesEcranSecoursPin) {
  const [code, setCode] = useState('');
  const [pin, setPin] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);
  const [fait, setFait] = useState<{ compte: Compte; code: string } | null>(null);

  const soumettre = async (e: FormEvent): Promise<void> => {
    e.preventDefault();
    if (enCours) return;
    setEnCours(true);
    setMessage('');
    try {
      const r = await reinitialiserPinParSecours(p.comptes, code, pin, confirmation, {
        deriver: p.deriver,
        essais: p.essais,
      });
      if (r.ok) {
        setFait({ compte: r.compte, code: r.codeSecours ?? '' });
        return;
      }
      setMessage(r.message);
    } catch (erreur) {
      setMessage(`Réinitialisation impossible : ${texteErreur(erreur)}`);
    } finally {
      setEnCours(false);
    }
  };

  if (fait) {
    return (
      <div className="kalvor-carte kalvor-ecran-pin" data-testid="ecran-secours-pin">
        <p role="status" className="kalvor-muted" data-testid="message-secours-pin">
          Nouveau code PIN enregistré. Votre ancien code de secours ne fonctionne plus.
        </p>
        <CarteCodeSecours
          code={fait.code}
          identifiant={fait.compte.identifiant}
          structure={p.structure}
          surNote={() => p.surReinitialisation(fait.compte)}
        />
      </div>
    );
  }

  return (
    <form
      className="kalvor-carte kalvor-ecran-pin"
      data-testid="ecran-secours-pin"
      onSubmit={(e) => void soumettre(e)}
      noValidate
      aria-busy={enCours}
    >
      <h1 className="kalvor-pin-titre">Code PIN oublié</h1>
      <p className="kalvor-muted">
        Saisissez le code de secours remis à la création du compte, puis votre nouveau code PIN.
      </p>
      <div className="kalvor-champ">
        <label htmlFor="secours-code">Code de secours *</label>
        <input
          id="secours-code"
          data-testid="secours-code"
          className="kalvor-input"
          type="text"
          autoComplete="off"
          autoCapitalize="characters"
          spellCheck={false}
          placeholder="XXXX-XXXX-XXXX-XXXX"
          maxLength={24}
          value={code}
          onChange={(e) => setCode(e.target.value)}
        />
      </div>
      <ChampPin
        id="secours-pin"
        libelle="Nouveau code PIN (6 chiffres) *"
        valeur={pin}
        surChangement={setPin}
      />
      <ChampPin
        id="secours-pin-confirmation"
        libelle="Confirmez le nouveau code PIN *"
        valeur={confirmation}
        surChangement={setConfirmation}
      />
      {enCours && (
        <p className="kalvor-muted" role="status">
          Vérification du code de secours…
        </p>
      )}
      <div className="kalvor-pin-actions">
        <button type="button" className="kalvor-btn" onClick={p.surAnnulation} disabled={enCours}>
          Retour
        </button>
        <button
          type="submit"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid="btn-valider-secours"
          disabled={enCours}
        >
          Définir le nouveau code PIN
        </button>
      </div>
      {message && (
        <p
          role="alert"
          className="kalvor-pin-message kalvor-message-erreur"
          data-testid="message-secours-pin"
        >
          {message}
        </p>
      )}
    </form>
  );
}
