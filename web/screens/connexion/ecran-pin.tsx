// PIN screen: the only way past a locked session on the principal device.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import {
  comptesSelectionnables,
  GardeEssais,
  LONGUEUR_PIN,
  messageAttente,
  nettoyerPin,
  texteAttente,
  verifierPin,
  type CompteSession,
} from '../../security';
import { APPLICATION, cheminPublic } from '../../types';
import { Icone, ListeDeroulante, mesurerEtAjusterTitre } from '../../composants';
import './ecran-pin.css';
import { texteErreur } from '../../commun';

export const MOTIF_PAR_DEFAUT = 'Session verrouillée — Déverrouillage local par PIN';
const TOUCHES = ['1', '2', '3', '4', '5', '6', '7', '8', '9'] as const;

export interface ProprietesEcranPin<T extends CompteSession> {
  comptes: readonly T[];
  motif: string;
  surDeverrouillage(compte: T): void;
  /** Injected in tests to avoid 600,000 iterations per attempt. */
  deriver?: (secret: string, sel: string) => Promise<string>;
  /** The device's count of wrong entries; the store's by default. */
  essais?: GardeEssais;
  /** "Code PIN oublié ?": shown when the device can set a PIN anew. */
  surOubli?: () => void;
}

const PAS_COMPTE_A_REBOURS_MS = 1000;

/**
 * The status line under the dots. A wrong PIN is said in red once, by the
 * alert under the form ("Code PIN incorrect. Veuillez réessayer."); the red
 * dots and outline mark it here, and the line guides the next entry, or
 * counts down the wait that a run of wrong PINs imposes.
 */
export function texteEtat(
  pin: string,
  verification: boolean,
  erreurPin = false,
  attenteMs = 0,
): string {
  if (verification) return 'Vérification sécurisée…';
  if (attenteMs > 0) return `Nouvel essai possible dans ${texteAttente(attenteMs)}`;
  if (pin.length === 0) {
    return erreurPin ? 'Code PIN erroné — saisissez vos 6 chiffres' : 'Saisissez vos 6 chiffres';
  }
  if (pin.length < LONGUEUR_PIN) return `Saisie en cours : ${pin.length} / 6 chiffres`;
  return '6 / 6 chiffres saisis — prêt à déverrouiller';
}

export function EcranPin<T extends CompteSession>({
  comptes,
  motif,
  surDeverrouillage,
  deriver,
  essais: essaisDonnes,
  surOubli,
}: ProprietesEcranPin<T>) {
  const [essais] = useState(() => essaisDonnes ?? new GardeEssais());
  // The wait a run of wrong PINs imposes, counted down on screen.
  const [finAttente, setFinAttente] = useState(0);
  const [maintenant, setMaintenant] = useState(() => Date.now());
  const attenteMs = Math.max(0, finAttente - maintenant);
  const selectionnables = useMemo(() => comptesSelectionnables(comptes), [comptes]);
  const [identifiant, setIdentifiant] = useState(
    () => selectionnables[0]?.identifiant ?? comptes[0]?.identifiant ?? '',
  );
  const [pin, setPin] = useState('');
  const [verification, setVerification] = useState(false);
  const [erreurPin, setErreurPin] = useState(false);
  const [message, setMessage] = useState('');
  const titre = useRef<HTMLHeadingElement>(null);
  const champPin = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    const ajuster = () => mesurerEtAjusterTitre(titre.current, true, 13.5, 20);
    ajuster();
    window.addEventListener('resize', ajuster);
    return () => window.removeEventListener('resize', ajuster);
  }, []);

  useEffect(() => {
    champPin.current?.focus();
    performance.mark?.('kalvor-pin-interactif');
  }, []);

  // A wait left by wrong PINs before a reload still holds.
  useEffect(() => {
    let actif = true;
    void essais.attenteMs().then((ms) => {
      if (actif && ms > 0) {
        setMaintenant(Date.now());
        setFinAttente(Date.now() + ms);
      }
    });
    return () => {
      actif = false;
    };
  }, [essais]);

  useEffect(() => {
    if (finAttente <= Date.now()) return;
    const minuterie = window.setInterval(() => {
      setMaintenant(Date.now());
      if (Date.now() >= finAttente) window.clearInterval(minuterie);
    }, PAS_COMPTE_A_REBOURS_MS);
    return () => window.clearInterval(minuterie);
  }, [finAttente]);

  const changerPin = (valeur: string): void => {
    if (verification) return;
    setPin(nettoyerPin(valeur));
    setErreurPin(false);
    setMessage('');
  };

  const verifier = async (): Promise<void> => {
    if (verification) return;
    setMessage('');
    const estPret = pin.length === LONGUEUR_PIN && identifiant.trim() !== '';
    if (estPret) setVerification(true);
    try {
      const attente = estPret ? await essais.attenteMs() : 0;
      if (attente > 0) {
        setMaintenant(Date.now());
        setFinAttente(Date.now() + attente);
        setMessage(messageAttente(attente));
        return;
      }
      const r = await verifierPin(comptes, identifiant, pin, deriver);
      if (r.ok) {
        await essais.reussite();
        // Lets measurements separate the shell's own time from the key derivation.
        performance.mark?.('kalvor-pin-verifie');
        setErreurPin(false);
        surDeverrouillage(r.compte);
        return;
      }
      if (r.pinErrone) {
        const delai = await essais.echec();
        setMessage(delai > 0 ? `${r.message} ${messageAttente(delai)}` : r.message);
        if (delai > 0) {
          setMaintenant(Date.now());
          setFinAttente(Date.now() + delai);
        }
      } else {
        setMessage(r.message);
      }
      if (r.pinErrone) {
        setErreurPin(true);
        setPin('');
        champPin.current?.focus();
      }
    } catch (erreur) {
      setMessage(`Vérification impossible : ${texteErreur(erreur)}`);
    } finally {
      setVerification(false);
    }
  };

  const soumettre = (e: FormEvent): void => {
    e.preventDefault();
    void verifier();
  };

  const etatPoint = (i: number): 'vide' | 'saisie' | 'erreur' => {
    if (erreurPin) return 'erreur';
    return i < pin.length ? 'saisie' : 'vide';
  };

  return (
    <form
      className="kalvor-carte kalvor-ecran-pin"
      data-testid="ecran-connexion"
      onSubmit={soumettre}
      noValidate
    >
      <div className="kalvor-pin-entete">
        <img
          data-testid="logo-unique-connexion"
          src={cheminPublic('favicon.svg')}
          alt={`Logo ${APPLICATION.nom}`}
          width={56}
          height={56}
        />
        <h1 ref={titre} className="kalvor-pin-titre">
          {APPLICATION.nom}
        </h1>
        <p className="kalvor-muted">{motif || MOTIF_PAR_DEFAUT}</p>
      </div>

      <div className="kalvor-champ">
        <label htmlFor="login-identifiant">Compte *</label>
        {selectionnables.length > 1 ? (
          <ListeDeroulante
            id="login-identifiant"
            data-testid="login-identifiant"
            value={identifiant}
            onChange={(e) => {
              setIdentifiant(e.target.value);
              setMessage('');
            }}
          >
            {selectionnables.map((c) => (
              <option key={c.id} value={c.identifiant}>
                {`${c.nom_complet} (${c.identifiant})`}
              </option>
            ))}
          </ListeDeroulante>
        ) : (
          <input
            id="login-identifiant"
            data-testid="login-identifiant"
            type="text"
            autoComplete="username"
            autoCapitalize="none"
            spellCheck={false}
            value={identifiant}
            onChange={(e) => {
              setIdentifiant(e.target.value);
              setMessage('');
            }}
          />
        )}
      </div>

      <div className="kalvor-champ">
        <label htmlFor="login-pin">Code PIN (6 chiffres) *</label>
        <input
          ref={champPin}
          id="login-pin"
          data-testid="login-pin"
          className={erreurPin ? 'kalvor-pin-erreur' : undefined}
          type="password"
          inputMode="numeric"
          pattern="[0-9]*"
          autoComplete="current-password"
          placeholder="••••••"
          maxLength={LONGUEUR_PIN}
          value={pin}
          aria-invalid={erreurPin}
          onChange={(e) => changerPin(e.target.value)}
        />
      </div>

      <div className="kalvor-pin-points" aria-live="polite" data-testid="points-pin">
        <div className="kalvor-pin-rangee" aria-hidden="true">
          {Array.from({ length: LONGUEUR_PIN }, (_, i) => (
            <span key={i} className="kalvor-pin-point" data-etat={etatPoint(i)} />
          ))}
        </div>
        <p className="kalvor-pin-etat kalvor-muted" data-testid="etat-pin">
          {texteEtat(pin, verification, erreurPin, attenteMs)}
        </p>
      </div>

      <div
        className="kalvor-pin-pave"
        data-testid="clavier-pin-tactile"
        role="group"
        aria-label="Clavier numérique PIN"
      >
        {TOUCHES.map((t) => (
          <button
            key={t}
            type="button"
            className="kalvor-btn"
            onClick={() => pin.length < LONGUEUR_PIN && changerPin(pin + t)}
          >
            {t}
          </button>
        ))}
        <button
          type="button"
          className="kalvor-btn"
          aria-label="Effacer le dernier chiffre"
          onClick={() => changerPin(pin.slice(0, -1))}
        >
          Effacer
        </button>
        <button
          type="button"
          className="kalvor-btn"
          onClick={() => pin.length < LONGUEUR_PIN && changerPin(pin + '0')}
        >
          0
        </button>
        <button
          type="button"
          className="kalvor-btn kalvor-btn-primaire"
          disabled={verification || attenteMs > 0 || pin.length < LONGUEUR_PIN}
          onClick={() => void verifier()}
        >
          OK
        </button>
      </div>

      <button
        type="submit"
        className="kalvor-btn kalvor-btn-primaire kalvor-pin-valider"
        data-testid="bouton-deverrouiller"
        disabled={verification || attenteMs > 0}
      >
        <Icone nom="cadenas" />
        {verification ? 'Vérification...' : "Déverrouiller l'application"}
      </button>

      {surOubli && (
        <button
          type="button"
          className="kalvor-pin-oubli"
          data-testid="btn-pin-oublie"
          onClick={surOubli}
        >
          Code PIN oublié ?
        </button>
      )}

      {message && (
        <p
          role="alert"
          className="kalvor-pin-message kalvor-message-erreur"
          data-testid="message-connexion"
        >
          {message}
        </p>
      )}
    </form>
  );
}
