// The sharing card at the top of the team screen: the toggle of the LAN
// server, its badge, the connected devices with their revocation, and the
// screen's message area. It reads and drives the page's one principal
// sharing instance, which the shell configures at start-up.
import { useEffect, useState } from 'react';
import type { EtatServeurWifi } from '../../bridge';
import { Icone, useSession } from '../../composants';
import { libelleRole } from '../../security';
import {
  avisAvariesServeur,
  badgeServeurPartage,
  heureActivite,
  LIBELLE_REPRISE_PARTAGE,
  MESSAGE_SANS_HOTE,
  partagePrincipal,
  SUFFIXE_BADGE_REPRIS,
  type SessionPartage,
} from '../../sharing';
import { AbonnementCalendrier } from './abonnement-calendrier';
import { useEtatPartage } from './use-etat-partage';

function sessionsValides(etat: EtatServeurWifi | null): SessionPartage[] {
  const brutes: unknown[] = Array.isArray(etat?.sessions) ? etat.sessions : [];
  return brutes.filter(
    (s): s is SessionPartage =>
      !!s && typeof s === 'object' && typeof (s as SessionPartage).token === 'string',
  );
}

export function CartePartage() {
  const app = useSession();
  const etat = useEtatPartage();
  const [occupe, setOccupe] = useState(false);
  const badge = badgeServeurPartage(etat);
  const actif = badge.actif;
  const sessions = sessionsValides(etat);
  // Read again with each state the instance reports: a resume at start-up
  // ends when the owner stops or starts sharing by hand.
  const repris = actif && partagePrincipal()?.reprisAuDemarrage === true;
  const [reprise, setReprise] = useState<boolean | null>(null);

  useEffect(() => {
    let annule = false;
    void partagePrincipal()
      ?.repriseVoulue()
      .then((v) => {
        if (!annule) setReprise(v);
      });
    return () => {
      annule = true;
    };
  }, []);

  const changerReprise = async (active: boolean): Promise<void> => {
    const partage = partagePrincipal();
    if (!partage) return;
    setReprise(active);
    try {
      await partage.definirReprise(active);
    } catch {
      setReprise(!active);
    }
  };
  const avaries = avisAvariesServeur(etat);
  // Read again with each state the instance reports, as the resume above.
  const adresseCalendrier = actif ? (partagePrincipal()?.adresseCalendrier ?? null) : null;

  const basculer = async (): Promise<void> => {
    const partage = partagePrincipal();
    // A plain browser has no host to run the LAN server: the button says so.
    if (!partage) {
      app.definirMessageEquipe(MESSAGE_SANS_HOTE);
      return;
    }
    setOccupe(true);
    try {
      const r = await partage.basculer();
      app.definirMessageEquipe(r.message);
    } finally {
      setOccupe(false);
    }
  };

  const revoquer = async (session: SessionPartage): Promise<void> => {
    const partage = partagePrincipal();
    if (!partage) return;
    const r = await partage.revoquerAppareil(session);
    app.definirMessageEquipe(r.message);
  };

  return (
    <section className="kalvor-carte kalvor-carte-partage" data-testid="carte-partage-wifi">
      <h2>Partage Wi-Fi local multi-appareils</h2>
      <p className="kalvor-muted">
        Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se
        connectent via leur navigateur ou QR Code sur le même réseau Wi-Fi.
      </p>
      <div className="kalvor-partage-actions">
        <span
          className={`kalvor-badge ${actif ? 'kalvor-badge-vert' : 'kalvor-badge-gris'}`}
          data-testid="badge-serveur-wifi"
        >
          {`${badge.texte}${repris ? SUFFIXE_BADGE_REPRIS : ''}`}
        </span>
        <button
          type="button"
          data-testid="btn-toggle-wifi"
          className={`kalvor-btn ${actif ? 'kalvor-btn-destructif' : 'kalvor-btn-primaire'}`}
          disabled={occupe}
          onClick={() => void basculer()}
        >
          <Icone nom="equipe" />
          {actif ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
        </button>
      </div>
      {reprise !== null && (
        <label className="kalvor-case kalvor-case-reprise">
          <input
            type="checkbox"
            data-testid="case-reprise-partage"
            checked={reprise}
            onChange={(e) => void changerReprise(e.target.checked)}
          />
          {LIBELLE_REPRISE_PARTAGE}
        </label>
      )}
      {avaries.map((message) => (
        <p
          key={message}
          role="alert"
          className="kalvor-message-erreur"
          data-testid="avis-avarie-wifi"
        >
          {message}
        </p>
      ))}
      {adresseCalendrier && (
        <AbonnementCalendrier
          adresse={adresseCalendrier}
          afficherMessage={(m) => app.definirMessageEquipe(m)}
        />
      )}
      {actif && (
        <div className="kalvor-partage-appareils">
          <h3>Appareils secondaires connectés ({sessions.length})</h3>
          {sessions.length === 0 ? (
            <p className="kalvor-muted" data-testid="aucun-appareil-wifi">
              Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et
              partagez-lui son QR Code ou son lien d&apos;invitation (15 min).
            </p>
          ) : (
            <div className="kalvor-tableau-cadre">
              <table className="kalvor-tableau" data-testid="table-appareils-wifi">
                <thead>
                  <tr>
                    <th>Collaborateur</th>
                    <th>Rôle</th>
                    <th>Appareil</th>
                    <th>Dernière activité</th>
                    <th>Action</th>
                  </tr>
                </thead>
                <tbody>
                  {sessions.map((s) => (
                    <tr key={s.token} data-testid="ligne-appareil-wifi">
                      <td>
                        {String(s.nom_complet ?? '')} ({String(s.identifiant ?? '')})
                      </td>
                      <td>{libelleRole(s.role)}</td>
                      <td>{String(s.device_label ?? '')}</td>
                      <td>{heureActivite(s.derniere_activite_ms)}</td>
                      <td>
                        <button
                          type="button"
                          className="kalvor-btn kalvor-btn-destructif kalvor-btn-compact"
                          data-testid="btn-revoquer-appareil-wifi"
                          onClick={() => void revoquer(s)}
                        >
                          Révoquer cet appareil
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}
    </section>
  );
}
