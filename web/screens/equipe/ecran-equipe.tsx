// The owner's team screen: the sharing card, creating a collaborator with a
// 15-minute invitation, the invitation to hand over (code, link, message,
// QR Code), checking a code, the accounts with their row actions, and the
// team access statement on paper.
import { useCallback, useEffect, useMemo, useState, type ReactElement } from 'react';
import { ouvrirWhatsApp } from '../../bridge';
import {
  BoutonsDocument,
  copierPressePapiers,
  ListeDeroulante,
  useSession,
} from '../../composants';
import { lireComptes, surveillerTables, type Compte } from '../../core';
import { nomFichierEquipe, type Orientation } from '../../documents';
import { LiensJoueurs } from './liens-joueurs';
import {
  adresseBaseInvitation,
  invitationSurAdresse,
  basculerAccesCollaborateur,
  creerCollaborateur,
  documentEquipe,
  inviterCollaborateur,
  libelleRole,
  libellePremierAcces,
  libelleStatutCompte,
  messageInvitation,
  nettoyerCodeInvitation,
  nettoyerPin,
  qrCodeSvg,
  ROLES_COLLABORATEUR,
  saisieApresCreation,
  saisieCollaborateurInitiale,
  verifierCodeInvitation,
  type ContexteEquipe,
  type Invitation,
  type ResultatEquipe,
  type SaisieCollaborateur,
} from '../../security';
import { APPLICATION } from '../../types';
import { CartePartage } from './carte-partage';
import { ActionsPaquetsSync } from './paquets-sync';
import { useEtatPartage } from './use-etat-partage';
import './equipe.css';
import { texteErreur } from '../../commun';

/** The QR Code is drawn at 200 px and shown at 176 px, on white. */
const TAILLE_QR_IMAGE = 200;
const TAILLE_QR_AFFICHEE = 176;

export function EcranEquipe(): ReactElement {
  const app = useSession();
  const { structure, session } = app;
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [saisie, setSaisie] = useState<SaisieCollaborateur>(() =>
    saisieCollaborateurInitiale(structure.paysCode),
  );
  const [invitation, setInvitation] = useState<Invitation | null>(null);
  const [code, setCode] = useState('');
  const [message, setMessage] = useState('');
  // One message area for the screen and its sharing cards: the newest message
  // wins, whether the screen or a card wrote it.
  const messageCartes = app.messageEquipe;
  useEffect(() => {
    if (messageCartes) setMessage('');
  }, [messageCartes]);
  const [occupe, setOccupe] = useState(false);

  const recharger = useCallback(async () => setComptes(await lireComptes()), []);
  useEffect(() => {
    void recharger();
  }, [recharger]);
  // A first-access personalisation taken back from a phone, or any other
  // account change, shows without reopening the screen.
  useEffect(
    () => surveillerTables(['comptes'], () => void recharger().catch(() => undefined)),
    [recharger],
  );

  // Invitation links point at the LAN server while sharing runs (the address
  // a phone on the Wi-Fi can reach), else at this page's own address.
  const etatPartage = useEtatPartage();
  const adresseBase = adresseBaseInvitation(etatPartage?.actif ? etatPartage.url_base : null);
  const contexte = useCallback(
    (): ContexteEquipe => ({
      acteur: { identifiant: session?.identifiant, role: session?.role },
      adresseBase,
    }),
    [session, adresseBase],
  );

  /** Runs one team operation: its message, then the list as stored. */
  const executer = async (
    operation: () => Promise<ResultatEquipe>,
    apres?: (r: Extract<ResultatEquipe, { ok: true }>) => void,
  ): Promise<void> => {
    if (occupe) return;
    setOccupe(true);
    try {
      const r = await operation();
      setMessage(r.message);
      if (r.ok) {
        if (r.invitation) setInvitation(r.invitation);
        apres?.(r);
        await recharger();
      }
    } catch (erreur) {
      setMessage(texteErreur(erreur));
    } finally {
      setOccupe(false);
    }
  };

  const proprietaire = comptes.find((c) => c.role === 'proprietaire');
  // The invitation on screen follows the server: starting or stopping sharing
  // after creating it rewrites its link, message and QR Code.
  const invitationAffichee = useMemo(
    () => (invitation ? invitationSurAdresse(invitation, adresseBase) : null),
    [invitation, adresseBase],
  );
  const texteInvitation = invitationAffichee
    ? messageInvitation(
        APPLICATION.nom,
        invitationAffichee,
        saisie.nomWifi,
        String(proprietaire?.nom_complet ?? session?.nom_complet ?? ''),
      )
    : '';

  const construireDocument = useCallback(
    (o: Orientation) => ({ ...documentEquipe({ comptes, structure }), orientation: o }),
    [comptes, structure],
  );

  const champ = (cle: keyof SaisieCollaborateur) => (valeur: string) =>
    setSaisie((s) => ({ ...s, [cle]: valeur }));

  return (
    <section className="kalvor-ecran kalvor-equipe" data-testid="ecran-equipe">
      <CartePartage />

      <form
        className="kalvor-carte kalvor-equipe-carte"
        onSubmit={(e) => {
          e.preventDefault();
          void executer(
            () => creerCollaborateur(saisie, contexte()),
            () => setSaisie((s) => saisieApresCreation(s, structure.paysCode)),
          );
        }}
      >
        <h2>Créer un collaborateur &amp; générer son invitation (15 min)</h2>
        <div className="kalvor-equipe-grille">
          <Champ
            libelle="Nom complet *"
            testId="collab-nom"
            valeur={saisie.nomComplet}
            changer={champ('nomComplet')}
            autoComplete="off"
          />
          <Champ
            libelle="Identifiant *"
            testId="collab-id"
            valeur={saisie.identifiant}
            changer={champ('identifiant')}
            autoComplete="off"
          />
          <Champ
            libelle="PIN (6 chiffres) *"
            testId="collab-pin"
            type="password"
            inputMode="numeric"
            valeur={saisie.pin}
            changer={(v) => champ('pin')(nettoyerPin(v))}
            autoComplete="new-password"
          />
          <Champ
            libelle="Mot de passe *"
            testId="collab-mdp"
            type="password"
            placeholder="6 caractères min."
            valeur={saisie.motDePasse}
            changer={champ('motDePasse')}
            autoComplete="new-password"
          />
          <Champ
            libelle="N° WhatsApp"
            testId="collab-whatsapp"
            type="tel"
            valeur={saisie.telephoneWhatsapp}
            changer={champ('telephoneWhatsapp')}
          />
          <div className="kalvor-champ">
            <label htmlFor="collab-role">Rôle</label>
            <ListeDeroulante
              id="collab-role"
              data-testid="collab-role"
              value={saisie.role}
              onChange={(e) => champ('role')(e.target.value)}
            >
              {ROLES_COLLABORATEUR.map((r) => (
                <option key={r.valeur} value={r.valeur}>
                  {r.libelle}
                </option>
              ))}
            </ListeDeroulante>
          </div>
          <Champ
            libelle="Nom Wi-Fi"
            testId="collab-wifi"
            valeur={saisie.nomWifi}
            changer={champ('nomWifi')}
          />
        </div>
        <button
          type="submit"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid="btn-creer-collab"
          disabled={occupe}
        >
          Créer collaborateur &amp; invitation 15 min
        </button>
      </form>

      {invitationAffichee && (
        <BlocInvitation
          invitation={invitationAffichee}
          texte={texteInvitation}
          afficherMessage={setMessage}
        />
      )}

      <form
        className="kalvor-carte kalvor-equipe-carte"
        onSubmit={(e) => {
          e.preventDefault();
          void executer(
            () => verifierCodeInvitation(code, contexte()),
            () => setCode(''),
          );
        }}
      >
        <h2>Vérifier un code d'invitation (15 minutes)</h2>
        <div className="kalvor-equipe-ligne">
          <input
            data-testid="input-rejoindre-code"
            aria-label="Code d'invitation"
            placeholder="Code à 6 chiffres"
            inputMode="numeric"
            autoComplete="off"
            value={code}
            onChange={(e) => setCode(nettoyerCodeInvitation(e.target.value))}
          />
          <button
            type="submit"
            className="kalvor-btn"
            data-testid="btn-valider-code"
            disabled={occupe}
          >
            Valider l'invitation
          </button>
        </div>
      </form>

      <p
        className="kalvor-equipe-message"
        data-testid="message-equipe"
        role="status"
        aria-live="polite"
      >
        {message || messageCartes}
      </p>

      <div className="kalvor-carte kalvor-equipe-carte">
        <h2>Comptes de l'équipe</h2>
        <TableComptes
          comptes={comptes}
          occupe={occupe}
          inviter={(c) => void executer(() => inviterCollaborateur(c, contexte()))}
          basculer={(c) => void executer(() => basculerAccesCollaborateur(c, contexte()))}
        />
        <LiensJoueurs comptes={comptes} utilisateur={session?.identifiant ?? 'proprietaire'} />
        <ActionsPaquetsSync />
        <div className="kalvor-equipe-ligne">
          <BoutonsDocument
            suffixe="equipe"
            construire={construireDocument}
            orientation="portrait"
            nomFichier={nomFichierEquipe}
            surMessage={setMessage}
          />
        </div>
      </div>
    </section>
  );
}

function Champ(p: {
  libelle: string;
  testId: string;
  valeur: string;
  changer: (v: string) => void;
  type?: string;
  placeholder?: string;
  inputMode?: 'numeric' | 'tel';
  autoComplete?: string;
}): ReactElement {
  return (
    <div className="kalvor-champ">
      <label htmlFor={p.testId}>{p.libelle}</label>
      <input
        id={p.testId}
        data-testid={p.testId}
        type={p.type ?? 'text'}
        placeholder={p.placeholder}
        inputMode={p.inputMode}
        autoComplete={p.autoComplete}
        value={p.valeur}
        onChange={(e) => p.changer(e.target.value)}
      />
    </div>
  );
}

function BlocInvitation(p: {
  invitation: Invitation;
  texte: string;
  afficherMessage: (m: string) => void;
}): ReactElement {
  const { invitation } = p;
  const lien = String(invitation.lien_local);
  const qr = useMemo(() => qrCodeSvg(lien, TAILLE_QR_IMAGE), [lien]);
  const copier = async (texte: string, confirmation: string): Promise<void> => {
    // A refused clipboard says nothing: the text stays on screen to copy by hand.
    if (await copierPressePapiers(texte)) p.afficherMessage(confirmation);
  };
  return (
    <div
      className="kalvor-carte kalvor-equipe-carte kalvor-invitation"
      data-testid="bloc-invitation"
    >
      <div className="kalvor-invitation-texte">
        <p>
          Code d'invitation 15 minutes :{' '}
          <strong className="kalvor-invitation-code" data-testid="code-invitation-genere">
            {invitation.code}
          </strong>
        </p>
        <p className="kalvor-invitation-lien">
          Lien exact : <span data-testid="lien-invitation-genere">{lien}</span>
        </p>
        <pre className="kalvor-invitation-message" data-testid="message-invitation">
          {p.texte}
        </pre>
        <div className="kalvor-equipe-ligne">
          <button
            type="button"
            className="kalvor-btn"
            onClick={() =>
              void copier(lien, "Lien d'invitation exact copié dans le presse-papiers.")
            }
          >
            Copier le lien
          </button>
          <button
            type="button"
            className="kalvor-btn"
            onClick={() =>
              void copier(p.texte, "Message d'invitation copié dans le presse-papiers.")
            }
          >
            Copier l'invitation
          </button>
          <button
            type="button"
            className="kalvor-btn"
            onClick={() => {
              void (async () => {
                // An empty number goes to the share's default contact.
                const numero = String(invitation.telephone_whatsapp ?? '').trim();
                const r = await ouvrirWhatsApp(p.texte, numero || undefined);
                p.afficherMessage(r.message);
              })();
            }}
          >
            Envoyer sur WhatsApp
          </button>
        </div>
      </div>
      <figure className="kalvor-invitation-qr">
        <img
          src={qr}
          width={TAILLE_QR_AFFICHEE}
          height={TAILLE_QR_AFFICHEE}
          data-testid="qr-invitation-wifi"
          alt={`QR Code invitation ${invitation.code}`}
        />
        <figcaption>Scanner pour rejoindre</figcaption>
      </figure>
    </div>
  );
}

function TableComptes(p: {
  comptes: readonly Compte[];
  occupe: boolean;
  inviter: (c: Compte) => void;
  basculer: (c: Compte) => void;
}): ReactElement {
  return (
    <div className="kalvor-table-cadre">
      <table className="kalvor-table-liste kalvor-equipe-table" data-testid="table-comptes">
        <thead>
          <tr>
            <th>Identifiant</th>
            <th>Nom</th>
            <th>Rôle</th>
            <th>Premier accès</th>
            <th>Statut</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {p.comptes.map((c) => {
            const premier = libellePremierAcces(c);
            const statut = libelleStatutCompte(c);
            const maitre = c.role === 'proprietaire';
            return (
              <tr key={c.id} data-testid={`ligne-compte-${c.identifiant}`}>
                <td>{c.identifiant}</td>
                <td className="kalvor-equipe-nom">{c.nom_complet}</td>
                <td>{libelleRole(c.role)}</td>
                <td>
                  {premier === '—' ? (
                    premier
                  ) : (
                    <span
                      className={`kalvor-badge ${premier === 'Personnalisé' ? 'kalvor-badge-vert' : 'kalvor-badge-orange'}`}
                    >
                      {premier}
                    </span>
                  )}
                </td>
                <td>
                  <span
                    className={`kalvor-badge ${statut === 'Actif' ? 'kalvor-badge-vert' : 'kalvor-badge-rouge'}`}
                  >
                    {statut}
                  </span>
                </td>
                <td className="kalvor-equipe-actions">
                  {maitre ? (
                    <span className="kalvor-badge kalvor-badge-gris">Maître</span>
                  ) : (
                    <>
                      {c.actif === true && (
                        <button
                          type="button"
                          className="kalvor-btn kalvor-btn-compact"
                          disabled={p.occupe}
                          onClick={() => p.inviter(c)}
                        >
                          Inviter (15 min)
                        </button>
                      )}
                      <button
                        type="button"
                        className={`kalvor-btn kalvor-btn-compact${c.actif === true ? ' kalvor-btn-destructif' : ''}`}
                        disabled={p.occupe}
                        onClick={() => p.basculer(c)}
                      >
                        {c.actif === true ? 'Révoquer' : 'Réactiver'}
                      </button>
                    </>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
