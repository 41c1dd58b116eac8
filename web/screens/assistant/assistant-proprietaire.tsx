// First start of the principal device: the owner account and the club's
// identity, in two steps that survive a closed window (the PIN excepted).
import { useEffect, useState, type FormEvent } from 'react';
import { PAYS } from '../../format';
import {
  CLE_BROUILLON_ASSISTANT,
  ecrireBrouillon,
  libelleOptionPays,
  lireBrouillon,
  structureDepuisAssistant,
  verifierAssistant,
  type BrouillonAssistant,
} from '../../security';
import { APPLICATION, type Structure } from '../../types';
import { ecrireLocal, lireLocal, retirerLocal } from '../../bridge';
import {
  CarteCodeSecours,
  ChampPin,
  ListeDeroulante,
  MessageErreurChamp,
  useErreursChamps,
} from '../../composants';
import './assistant-proprietaire.css';
import { texteErreur } from '../../commun';

export interface CreationProprietaire {
  /** Shown once, before the session opens. */
  codeSecours: string;
  demarrer(): void;
}

export interface ProprietesAssistant {
  /** Builds the account (slow: PBKDF2); rejects with a French text on failure. */
  surCreation(
    identifiant: string,
    pin: string,
    structure: Structure,
  ): Promise<CreationProprietaire>;
}

/** The identity step's text fields, in their order on screen. */
const CHAMPS_IDENTITE: readonly {
  cle: 'nomOrganisme' | 'villeSignature' | 'signataireNom' | 'signataireFonction';
  id: string;
  libelle: string;
  autoComplete?: string;
}[] = [
  {
    cle: 'nomOrganisme',
    id: 'structure',
    libelle: 'Nom de votre structure',
    autoComplete: 'organization',
  },
  { cle: 'villeSignature', id: 'ville', libelle: 'Ville de signature' },
  {
    cle: 'signataireNom',
    id: 'signataire',
    libelle: 'Nom complet du signataire',
    autoComplete: 'name',
  },
  { cle: 'signataireFonction', id: 'fonction', libelle: 'Fonction du signataire' },
];

export function AssistantProprietaire({ surCreation }: ProprietesAssistant) {
  const [brouillon, setBrouillon] = useState<BrouillonAssistant>(() =>
    lireBrouillon(lireLocal(CLE_BROUILLON_ASSISTANT)),
  );
  const [pin, setPin] = useState('');
  const [confirmationPin, setConfirmationPin] = useState('');
  const [creation, setCreation] = useState<{
    faite: CreationProprietaire;
    structure: Structure;
  } | null>(null);
  // A refused entry speaks under its own field; `message` is for the creation itself.
  const [refus, setRefus] = useState<Record<string, string>>({});
  const erreurs = useErreursChamps(refus);
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);

  useEffect(() => {
    ecrireLocal(CLE_BROUILLON_ASSISTANT, ecrireBrouillon(brouillon));
  }, [brouillon]);

  const modifier = <K extends keyof BrouillonAssistant>(
    cle: K,
    valeur: BrouillonAssistant[K],
  ): void => {
    setBrouillon((b) => ({ ...b, [cle]: valeur }));
  };

  const soumettre = async (e: FormEvent): Promise<void> => {
    e.preventDefault();
    if (enCours) return;
    const verdict = verifierAssistant(brouillon.identifiant, pin, confirmationPin);
    setMessage('');
    if (verdict) {
      setRefus({ [verdict.champ]: verdict.message });
      // Both fields live on step 1: the owner is taken to the one to fix.
      if (brouillon.etape !== 1) modifier('etape', 1);
      return;
    }
    setRefus({});
    setEnCours(true);
    try {
      const structure = structureDepuisAssistant(brouillon);
      const faite = await surCreation(brouillon.identifiant, pin, structure);
      retirerLocal(CLE_BROUILLON_ASSISTANT);
      setPin('');
      setConfirmationPin('');
      setCreation({ faite, structure });
    } catch (erreur) {
      setMessage(`Création du compte impossible : ${texteErreur(erreur)}`);
      setEnCours(false);
    }
  };

  const attributsErreur = (cle: string) =>
    erreurs.erreur(cle)
      ? { 'aria-invalid': true, 'aria-describedby': `erreur-assistant-${cle}` }
      : {};
  const texteErreurChamp = (cle: string) => {
    const texte = erreurs.erreur(cle);
    return texte ? (
      <MessageErreurChamp id={`erreur-assistant-${cle}`} cle={cle} texte={texte} />
    ) : null;
  };

  if (creation) {
    return (
      <div className="kalvor-carte kalvor-assistant" data-testid="assistant-code-secours">
        <header className="kalvor-assistant-entete">
          <h1>{APPLICATION.nom}</h1>
          <p className="kalvor-muted">Compte Propriétaire créé</p>
        </header>
        <CarteCodeSecours
          code={creation.faite.codeSecours}
          identifiant={brouillon.identifiant.trim()}
          structure={creation.structure}
          surNote={() => creation.faite.demarrer()}
        />
      </div>
    );
  }

  return (
    <form
      className="kalvor-carte kalvor-assistant"
      data-testid="assistant-proprietaire"
      onSubmit={(e) => void soumettre(e)}
      noValidate
      aria-busy={enCours}
    >
      <header className="kalvor-assistant-entete">
        <h1>{APPLICATION.nom}</h1>
        <p className="kalvor-muted">Initialisation de l'appareil maître</p>
        <p className="kalvor-assistant-etape" aria-live="polite">
          Étape {brouillon.etape} sur 2
        </p>
      </header>

      {brouillon.etape === 1 ? (
        <>
          <div className="kalvor-champ">
            <label htmlFor="champ-identifiant">Identifiant du Propriétaire *</label>
            <input
              id="champ-identifiant"
              data-testid="champ-identifiant"
              className="kalvor-input"
              type="text"
              autoComplete="username"
              autoCapitalize="none"
              spellCheck={false}
              value={brouillon.identifiant}
              {...attributsErreur('identifiant')}
              onChange={(e) => {
                erreurs.changer('identifiant');
                modifier('identifiant', e.target.value);
              }}
            />
            {texteErreurChamp('identifiant')}
          </div>
          <ChampPin
            id="champ-pin"
            libelle="Code PIN personnel (6 chiffres) *"
            valeur={pin}
            attributs={attributsErreur('pin')}
            surChangement={(nouveau) => {
              if (nouveau !== pin) erreurs.changer('pin');
              setPin(nouveau);
            }}
          >
            {texteErreurChamp('pin')}
          </ChampPin>
          <ChampPin
            id="champ-pin-confirmation"
            libelle="Confirmez le code PIN *"
            valeur={confirmationPin}
            attributs={attributsErreur('confirmationPin')}
            surChangement={(nouveau) => {
              if (nouveau !== confirmationPin) erreurs.changer('confirmationPin');
              setConfirmationPin(nouveau);
            }}
          >
            {texteErreurChamp('confirmationPin')}
          </ChampPin>
          <div className="kalvor-champ">
            <label htmlFor="champ-pays">Pays et devise (CFA / RDC hors ligne) *</label>
            <ListeDeroulante
              id="champ-pays"
              data-testid="champ-pays"
              value={PAYS.some((p) => p.code === brouillon.paysCode) ? brouillon.paysCode : 'CG'}
              onChange={(e) => modifier('paysCode', e.target.value)}
            >
              {PAYS.map((p) => (
                <option key={p.code} value={p.code}>
                  {libelleOptionPays(p)}
                </option>
              ))}
            </ListeDeroulante>
          </div>
        </>
      ) : (
        <>
          {CHAMPS_IDENTITE.map((c) => (
            <div key={c.cle} className="kalvor-champ">
              <label htmlFor={`champ-${c.id}`}>{c.libelle}</label>
              <input
                id={`champ-${c.id}`}
                data-testid={`champ-${c.id}`}
                type="text"
                autoComplete={c.autoComplete}
                value={brouillon[c.cle]}
                onChange={(e) => modifier(c.cle, e.target.value)}
              />
            </div>
          ))}
        </>
      )}

      {message && (
        <p role="alert" className="kalvor-message-erreur" data-testid="message-assistant">
          {message}
        </p>
      )}
      {enCours && (
        <p className="kalvor-muted" role="status">
          Sécurisation de votre code PIN en cours…
        </p>
      )}

      <div className="kalvor-assistant-actions">
        {brouillon.etape === 1 ? (
          <button
            type="button"
            className="kalvor-btn"
            data-testid="bouton-etape-suivante"
            disabled={enCours}
            onClick={() => modifier('etape', 2)}
          >
            Configurer ma structure
          </button>
        ) : (
          <button
            type="button"
            className="kalvor-btn"
            data-testid="bouton-etape-precedente"
            disabled={enCours}
            onClick={() => modifier('etape', 1)}
          >
            Précédent
          </button>
        )}
        <button
          type="submit"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid="bouton-creer-proprietaire"
          disabled={enCours}
        >
          {enCours ? 'Création en cours…' : 'Créer le compte et démarrer'}
        </button>
      </div>
    </form>
  );
}
