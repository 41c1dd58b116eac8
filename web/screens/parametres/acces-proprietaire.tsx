// The owner's PIN and recovery code in the settings: both changes ask for
// the current PIN first, and a new recovery code is shown once.
import { useState, type FormEvent } from 'react';
import { texteErreur } from '../../bridge';
import { lireComptes, type Compte } from '../../core';
import { CarteCodeSecours, ChampPin, useSession } from '../../composants';
import { changerPinProprietaire, renouvelerSecours, type ResultatAcces } from '../../security';

const MESSAGE_COMPTE_INTROUVABLE = 'Compte introuvable sur cet appareil.';

export function AccesProprietaire() {
  const { session, structure } = useSession();
  const [actuel, setActuel] = useState('');
  const [nouveau, setNouveau] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);
  const [codeSecours, setCodeSecours] = useState<string | null>(null);

  if (session?.role !== 'proprietaire') return null;

  // The stored account, not the session's copy: a second change in the
  // same session checks against the PIN the first one set.
  const compteStocke = async (): Promise<Compte | undefined> =>
    (await lireComptes()).find((c) => c.id === session.id);

  const executer = async (action: (compte: Compte) => Promise<ResultatAcces>, ok: string) => {
    if (enCours) return;
    setEnCours(true);
    setMessage('');
    try {
      const compte = await compteStocke();
      if (!compte) {
        setMessage(`Modification impossible : ${MESSAGE_COMPTE_INTROUVABLE}`);
        return;
      }
      const r = await action(compte);
      if (!r.ok) {
        setMessage(r.message);
        return;
      }
      setActuel('');
      setNouveau('');
      setConfirmation('');
      setCodeSecours(r.codeSecours ?? null);
      setMessage(ok);
    } catch (erreur) {
      setMessage(`Modification impossible : ${texteErreur(erreur)}`);
    } finally {
      setEnCours(false);
    }
  };

  const changer = (e: FormEvent) => {
    e.preventDefault();
    void executer(
      (compte) => changerPinProprietaire(compte, actuel, nouveau, confirmation),
      'Code PIN modifié. Utilisez le nouveau code au prochain déverrouillage.',
    );
  };

  return (
    <form
      className="kalvor-carte"
      data-testid="param-acces-proprietaire"
      noValidate
      onSubmit={changer}
      aria-busy={enCours}
    >
      <h2>Code PIN et code de secours du Propriétaire</h2>
      <div className="kalvor-grille-parametres">
        <ChampPin
          id="pin-actuel"
          libelle="Code PIN actuel *"
          valeur={actuel}
          surChangement={setActuel}
          autoComplete="current-password"
        />
        <ChampPin
          id="pin-nouveau"
          libelle="Nouveau code PIN *"
          valeur={nouveau}
          surChangement={setNouveau}
        />
        <ChampPin
          id="pin-nouveau-confirmation"
          libelle="Confirmez le nouveau code PIN *"
          valeur={confirmation}
          surChangement={setConfirmation}
        />
      </div>
      <div className="kalvor-actions-parametres">
        <button
          type="submit"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid="btn-changer-pin"
          disabled={enCours}
        >
          Modifier le code PIN
        </button>
        <button
          type="button"
          className="kalvor-btn"
          data-testid="btn-nouveau-code-secours"
          disabled={enCours}
          onClick={() =>
            void executer(
              (compte) => renouvelerSecours(compte, actuel),
              "Nouveau code de secours créé : l'ancien ne fonctionne plus.",
            )
          }
        >
          Nouveau code de secours
        </button>
      </div>
      {enCours && (
        <p className="kalvor-muted" role="status">
          Vérification du code PIN…
        </p>
      )}
      {message && (
        <p role="status" data-testid="message-acces-proprietaire">
          {message}
        </p>
      )}
      {codeSecours && (
        <CarteCodeSecours
          code={codeSecours}
          identifiant={session.identifiant}
          structure={structure}
          surNote={() => setCodeSecours(null)}
        />
      )}
    </form>
  );
}
