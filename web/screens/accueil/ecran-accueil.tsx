// Home: who is signed in, how much is stored, and the way into each module.
import { useEffect, useState } from 'react';
import { catalogueModules, genererExemples } from '../../core';
import { paysParCode } from '../../format';
import { libelleRole } from '../../security';
import { useApplication, Icone } from '../../composants';
import './ecran-accueil.css';

export function EcranAccueil() {
  const app = useApplication();
  const { structure, session, permissions, comptes, estTelephone, estAppareilCollaborateur } = app;
  const [chargement, setChargement] = useState(false);
  const [message, setMessage] = useState('');
  const total = catalogueModules.reduce((n, m) => n + (comptes[m.id] ?? 0), 0);
  const pays = paysParCode(structure.paysCode);
  const nomSession = session?.nom_complet ?? '';
  const role = libelleRole(session?.role);

  useEffect(() => {
    performance.mark?.('kalvor-accueil-affiche');
  }, []);

  const chargerExemples = async (): Promise<void> => {
    if (chargement) return;
    setChargement(true);
    setMessage('');
    try {
      await genererExemples(session?.identifiant ?? 'proprietaire');
      app.signalerDonneesModifiees();
    } catch (erreur) {
      setMessage(
        `Chargement des exemples impossible : ${erreur instanceof Error ? erreur.message : String(erreur)}`,
      );
    } finally {
      setChargement(false);
    }
  };

  return (
    <section className="kalvor-ecran kalvor-accueil" data-testid="ecran-accueil">
      <h1>Tableau de bord — {structure.nomOrganisme}</h1>
      {estTelephone ? (
        <div className="kalvor-accueil-puces">
          <span className="kalvor-puce">
            {pays.nom} · {structure.devise}
          </span>
          {session && (
            <span className="kalvor-puce" data-testid="puce-session">
              {nomSession} ({role})
            </span>
          )}
        </div>
      ) : (
        <p className="kalvor-muted kalvor-accueil-ligne" data-testid="ligne-session">
          {pays.nom} · {structure.devise}
          {session && (
            <>
              {' · Session : '}
              <strong>{nomSession}</strong> ({role})
            </>
          )}
        </p>
      )}

      <div className="kalvor-accueil-actions">
        {total === 0 && !estAppareilCollaborateur && permissions.peutEcrire && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="charger-exemples-accueil"
            disabled={chargement}
            onClick={() => void chargerExemples()}
          >
            <Icone nom="ajouter" />
            {chargement ? 'Chargement des exemples…' : 'Charger des exemples (5 modules)'}
          </button>
        )}
        <button type="button" className="kalvor-btn" onClick={() => app.naviguer('aide')}>
          <Icone nom="aide" />
          Guide interactif
        </button>
      </div>
      {message && (
        <p role="alert" className="kalvor-message-erreur">
          {message}
        </p>
      )}

      <div className="kalvor-kpi-grid">
        <div className="kalvor-carte">
          <div className="kalvor-kpi-libelle">Total enregistrements</div>
          <div className="kalvor-kpi-valeur" data-testid="kpi-total-fiches">
            {total}
          </div>
        </div>
        <div className="kalvor-carte">
          <div className="kalvor-kpi-libelle">Modules intégrés</div>
          <div className="kalvor-kpi-valeur">{catalogueModules.length}</div>
        </div>
      </div>

      <h2>Accès rapide aux cinq modules</h2>
      <div className="kalvor-acces-rapide">
        {catalogueModules.map((m) => (
          <button
            key={m.id}
            type="button"
            className="kalvor-btn kalvor-acces-module"
            data-testid={`acces-${m.id}`}
            onClick={() => app.ouvrirModule(m.id)}
          >
            <Icone nom={m.icone} />
            <span className="kalvor-acces-nom">{estTelephone ? m.nomCourt || m.nom : m.nom}</span>
            <span className="kalvor-badge kalvor-badge-gris" data-testid={`compte-${m.id}`}>
              {comptes[m.id] ?? 0}
            </span>
          </button>
        ))}
      </div>
    </section>
  );
}
