// The join screen of a collaborator device: an invitation code or a direct
// sign-in, then (first access) the personal password and PIN. Only hashes
// leave the device. Deriving them is slow on a phone, so the button shows
// how many of the derivations are done.
import { useRef, useState, type FormEvent } from 'react';
import { Icone } from '../../composants';
import { deriverEmpreinte, nettoyerPin } from '../../security';
import {
  connecterCollaborateur,
  ETAT_REJOINDRE_INITIAL,
  libelleAppareilCourant,
  verifierInvitation,
  type EtatRejoindre,
  type ResultatConnexion,
  type SaisieConnexion,
} from '../../sharing';
import { APPLICATION } from '../../types';
import './ecran-rejoindre.css';

type Onglet = 'invitation' | 'connexion';

export interface ProprietesEcranRejoindre {
  /** Digits of the link's "invite" parameter. */
  invite: string;
  structureNom: string;
  /** Handed over by the previous sign-out, revocation or failed resume. */
  messageInitial: string;
  /** The token is stored as soon as the server hands it over. */
  memoriserToken: (token: string) => void;
  surConnexion: (r: Extract<ResultatConnexion, { ok: true }>) => Promise<void> | void;
}

const SAISIE_VIDE: SaisieConnexion = {
  identifiant: '',
  motDePasse: '',
  pin: '',
  nouveauMotDePasse: '',
  confirmationMotDePasse: '',
  nouveauPin: '',
  confirmationPin: '',
};

function Champ(props: {
  libelle: string;
  testId: string;
  valeur: string;
  type?: string;
  chiffres?: boolean;
  lectureSeule?: boolean;
  placeholder?: string;
  surChangement: (v: string) => void;
}) {
  return (
    <label className="kalvor-champ-rejoindre">
      <span>{props.libelle}</span>
      <input
        data-testid={props.testId}
        type={props.type ?? 'text'}
        value={props.valeur}
        readOnly={props.lectureSeule}
        placeholder={props.placeholder}
        inputMode={props.chiffres ? 'numeric' : undefined}
        maxLength={props.chiffres ? 6 : undefined}
        autoComplete="off"
        onChange={(e) =>
          props.surChangement(props.chiffres ? nettoyerPin(e.target.value) : e.target.value)
        }
      />
    </label>
  );
}

export function EcranRejoindre(props: ProprietesEcranRejoindre) {
  const [onglet, setOnglet] = useState<Onglet>('invitation');
  const [code, setCode] = useState(props.invite);
  const [etat, setEtat] = useState<EtatRejoindre>({ ...ETAT_REJOINDRE_INITIAL });
  const [saisie, setSaisie] = useState<SaisieConnexion>(SAISIE_VIDE);
  const [information, setInformation] = useState('');
  const [erreur, setErreur] = useState(props.messageInitial);
  const [verification, setVerification] = useState(false);
  const [progression, setProgression] = useState<{ faites: number; total: number } | null>(null);
  const enCours = useRef(false);

  const changer = (cle: keyof SaisieConnexion) => (v: string) =>
    setSaisie((s) => ({ ...s, [cle]: v }));

  const ouvrirOnglet = (cible: Onglet): void => {
    setErreur('');
    if (cible === 'connexion' && onglet !== 'connexion') {
      // A direct sign-in starts from nothing the invitation taught.
      setEtat({ ...ETAT_REJOINDRE_INITIAL });
    }
    setOnglet(cible);
  };

  const validerCode = async (e: FormEvent): Promise<void> => {
    e.preventDefault();
    if (verification) return;
    setVerification(true);
    setErreur('');
    try {
      const r = await verifierInvitation(code, libelleAppareilCourant());
      if (!r.ok) {
        setErreur(r.message);
        return;
      }
      setEtat(r.etat);
      setSaisie((s) => ({ ...s, identifiant: r.etat.identifiant }));
      setInformation(r.information);
      setOnglet('connexion');
    } finally {
      setVerification(false);
    }
  };

  const seConnecter = async (e: FormEvent): Promise<void> => {
    e.preventDefault();
    if (enCours.current) return;
    enCours.current = true;
    setErreur('');
    const premier = etat.premierAcces;
    const total = (saisie.motDePasse ? 2 : 1) + (premier ? 2 : 0);
    setProgression({ faites: 0, total });
    try {
      const r = await connecterCollaborateur(saisie, etat, libelleAppareilCourant(), {
        memoriserToken: props.memoriserToken,
        deriver: async (secret, sel) => {
          const h = await deriverEmpreinte(secret, sel);
          // A first access found during this press adds two derivations.
          setProgression((p) =>
            p ? { faites: p.faites + 1, total: Math.max(p.total, p.faites + 1) } : p,
          );
          return h;
        },
      });
      setEtat(r.etat);
      if (!r.ok) {
        setErreur(r.message);
        return;
      }
      await props.surConnexion(r);
    } finally {
      enCours.current = false;
      setProgression(null);
    }
  };

  const premierAcces = etat.premierAcces;
  const occupe = progression !== null;
  return (
    <section className="kalvor-carte kalvor-rejoindre" data-testid="ecran-rejoindre-equipe">
      <h2>{onglet === 'invitation' ? "Rejoindre l'équipe" : 'Connexion collaborateur'}</h2>
      <p className="kalvor-muted">
        {APPLICATION.nom} · {props.structureNom || "Réseau Wi-Fi local de l'équipe"}
      </p>
      <div className="kalvor-rejoindre-onglets" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={onglet === 'invitation'}
          className={`kalvor-btn ${onglet === 'invitation' ? 'kalvor-btn-primaire' : ''}`}
          data-testid="onglet-rejoindre-invite"
          onClick={() => ouvrirOnglet('invitation')}
        >
          Code d&apos;invitation (15 min)
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={onglet === 'connexion'}
          className={`kalvor-btn ${onglet === 'connexion' ? 'kalvor-btn-primaire' : ''}`}
          data-testid="onglet-connexion-directe"
          onClick={() => ouvrirOnglet('connexion')}
        >
          Connexion directe
        </button>
      </div>
      {information && (
        <p className="kalvor-message" data-testid="info-rejoindre">
          {information}
        </p>
      )}
      {erreur && (
        <p className="kalvor-message-erreur" role="alert" data-testid="erreur-rejoindre">
          {erreur}
        </p>
      )}
      {onglet === 'invitation' ? (
        <form data-testid="form-rejoindre-code" onSubmit={(e) => void validerCode(e)}>
          <p>
            Saisissez le code d&apos;invitation à 6 chiffres (valable 15 minutes) communiqué par le
            Propriétaire de l&apos;appareil maître.
          </p>
          <Champ
            libelle="Code d'invitation à 6 chiffres *"
            testId="wifi-input-code"
            valeur={code}
            chiffres
            placeholder="000000"
            surChangement={setCode}
          />
          <button
            type="submit"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-verifier-invitation-wifi"
            disabled={verification}
          >
            {verification ? 'Vérification en cours...' : "Valider le code d'invitation"}
          </button>
        </form>
      ) : (
        <form data-testid="form-connexion-collaborateur" onSubmit={(e) => void seConnecter(e)}>
          {etat.nomComplet && <p>Collaborateur : {etat.nomComplet}</p>}
          <Champ
            libelle="Identifiant collaborateur *"
            testId="wifi-login-identifiant"
            valeur={saisie.identifiant}
            lectureSeule={etat.codeInvite !== ''}
            surChangement={(v) => {
              changer('identifiant')(v);
              // Another identifier: the salt learnt for the previous one no longer applies.
              setEtat((s) => ({ ...s, sel: '', premierAcces: false, aMotDePasse: true }));
            }}
          />
          {etat.aMotDePasse && (
            <Champ
              libelle={
                premierAcces
                  ? 'Mot de passe initial (remis par le Propriétaire) *'
                  : 'Mot de passe personnel *'
              }
              testId="wifi-login-mdp"
              type="password"
              valeur={saisie.motDePasse}
              surChangement={changer('motDePasse')}
            />
          )}
          <Champ
            libelle={
              premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *'
            }
            testId="wifi-login-pin"
            type="password"
            chiffres
            placeholder="••••••"
            valeur={saisie.pin}
            surChangement={changer('pin')}
          />
          {premierAcces && (
            <fieldset data-testid="bloc-personnalisation-premier-acces">
              <legend>Premier accès — Personnalisation obligatoire</legend>
              <Champ
                libelle="Nouveau mot de passe personnel (6+ car.) *"
                testId="wifi-new-mdp"
                type="password"
                valeur={saisie.nouveauMotDePasse}
                surChangement={changer('nouveauMotDePasse')}
              />
              <Champ
                libelle="Confirmer le nouveau mot de passe *"
                testId="wifi-new-mdp-confirm"
                type="password"
                valeur={saisie.confirmationMotDePasse}
                surChangement={changer('confirmationMotDePasse')}
              />
              <Champ
                libelle="Nouveau PIN (6 chiffres) *"
                testId="wifi-new-pin"
                type="password"
                chiffres
                valeur={saisie.nouveauPin}
                surChangement={changer('nouveauPin')}
              />
              <Champ
                libelle="Confirmer le nouveau PIN *"
                testId="wifi-new-pin-confirm"
                type="password"
                chiffres
                valeur={saisie.confirmationPin}
                surChangement={changer('confirmationPin')}
              />
            </fieldset>
          )}
          <button
            type="submit"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-connexion-collaborateur-wifi"
            disabled={occupe}
            aria-busy={occupe}
          >
            <Icone nom="cadenas" />
            {occupe
              ? 'Authentification sécurisée...'
              : premierAcces
                ? "Enregistrer mes accès et ouvrir l'application"
                : "Se connecter à l'équipe"}
          </button>
          {progression && (
            <div className="kalvor-rejoindre-progression" data-testid="progression-connexion">
              <progress max={progression.total} value={progression.faites} />
              <span>
                Calcul des empreintes sécurisées : {progression.faites}/{progression.total}
              </span>
            </div>
          )}
        </form>
      )}
    </section>
  );
}
