// Home: who is signed in, how much is stored, and the way into each module.
import { useCallback, useEffect, useState } from 'react';
import { catalogueModules, genererExemples, type Fiche } from '../../core';
import { construireSynthese, nomFichierSynthese, type Orientation } from '../../documents';
import { paysParCode } from '../../format';
import { libelleRole } from '../../security';
import { APPLICATION } from '../../types';
import {
  CarteIndicateur,
  Icone,
  useApparence,
  useNavigation,
  useSession,
  VisualiseurDocumentDiffere,
} from '../../composants';
import { acquitterBienvenue, bienvenueApresMaj } from '../../mises-a-jour';
import { carteModeCollaborateur } from '../../sharing';
import { sourceLocale, type SourceFiches } from '../module/source';
import { TableauSaison } from './tableau-saison';
import { ReponsesTelephone } from './reponses-telephone';
import { TuileDisponibilites } from './tuile-disponibilites';
import './ecran-accueil.css';
import { texteErreur } from '../../commun';

/** Every module's ordinary records, read where the module views read them. */
async function lireFichesSynthese(source: SourceFiches): Promise<Record<string, Fiche[]>> {
  const listes = await Promise.all(catalogueModules.map((m) => source.lire(m, false)));
  return Object.fromEntries(catalogueModules.map((m, i) => [m.table, listes[i] as Fiche[]]));
}

/**
 * `source`: where the records are read; on a collaborator device the tables
 * shared by the principal device, else the local store.
 */
export function EcranAccueil({ source = sourceLocale }: { source?: SourceFiches }) {
  const app = useSession();
  const nav = useNavigation();
  const { estTelephone } = useApparence();
  const { structure, session, permissions, comptes, estAppareilCollaborateur } = app;
  const [chargement, setChargement] = useState(false);
  const [message, setMessage] = useState('');
  // Read once per visit: the rule stores what it has seen, so a second call
  // in the same visit would answer the same anyway.
  const [versionInstallee, setVersionInstallee] = useState(() =>
    bienvenueApresMaj(APPLICATION.version),
  );
  const total = catalogueModules.reduce((n, m) => n + (comptes[m.id] ?? 0), 0);
  const pays = paysParCode(structure.paysCode);
  const nomSession = session?.nom_complet ?? '';
  const role = libelleRole(session?.role);

  // Records read when the summary is asked for; null while it is closed.
  const [fichesSynthese, setFichesSynthese] = useState<Record<string, Fiche[]> | null>(null);

  useEffect(() => {
    performance.mark?.('kalvor-accueil-affiche');
  }, []);

  // Reading every record takes a moment on a large club: the button says so
  // and takes no second press meanwhile.
  const [preparation, setPreparation] = useState(false);
  const ouvrirSynthese = async (): Promise<void> => {
    if (preparation) return;
    setPreparation(true);
    setMessage('');
    try {
      setFichesSynthese(await lireFichesSynthese(source));
    } catch (erreur) {
      setMessage(`Rapport de synthèse impossible : ${texteErreur(erreur)}`);
    } finally {
      setPreparation(false);
    }
  };

  const construire = useCallback(
    (orientation: Orientation) =>
      construireSynthese({
        structure,
        fiches: fichesSynthese ?? {},
        application: APPLICATION,
        orientation,
      }),
    [structure, fichesSynthese],
  );

  const chargerExemples = async (): Promise<void> => {
    if (chargement) return;
    setChargement(true);
    setMessage('');
    try {
      await genererExemples(session?.identifiant ?? 'proprietaire');
      app.signalerDonneesModifiees();
    } catch (erreur) {
      setMessage(`Chargement des exemples impossible : ${texteErreur(erreur)}`);
    } finally {
      setChargement(false);
    }
  };

  const acquitter = (): void => {
    acquitterBienvenue(APPLICATION.version);
    setVersionInstallee(null);
  };

  return (
    <section className="kalvor-ecran kalvor-accueil" data-testid="ecran-accueil">
      {versionInstallee && (
        <div
          className="kalvor-carte kalvor-carte-version-installee"
          data-testid="carte-version-installee"
        >
          <h2>Version {versionInstallee} installée</h2>
          <p>
            Toutes vos données sont intactes et l'application fonctionne entièrement sans connexion
            Internet.
          </p>
          <div className="kalvor-accueil-actions">
            {!estAppareilCollaborateur && (
              <button
                type="button"
                className="kalvor-btn kalvor-btn-primaire"
                data-testid="btn-lire-journal-maj"
                onClick={() => {
                  acquitter();
                  nav.naviguer('mises_a_jour');
                }}
              >
                Lire le journal des mises à jour
              </button>
            )}
            <button
              type="button"
              className="kalvor-btn"
              data-testid="btn-fermer-version-installee"
              onClick={acquitter}
            >
              Fermer
            </button>
          </div>
        </div>
      )}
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
        <button
          type="button"
          className="kalvor-btn"
          data-testid="btn-pdf-synthese-accueil"
          disabled={preparation}
          onClick={() => void ouvrirSynthese()}
        >
          <Icone nom="imprimer" />
          {preparation ? 'Préparation du rapport…' : 'Rapport PDF / Imprimer la synthèse'}
        </button>
        <button type="button" className="kalvor-btn" onClick={() => nav.naviguer('aide')}>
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
        <CarteIndicateur
          libelle="Total enregistrements"
          valeur={total}
          testIdValeur="kpi-total-fiches"
        />
        <CarteIndicateur libelle="Modules intégrés" valeur={catalogueModules.length} />
        {estAppareilCollaborateur && (
          <CarteIndicateur
            libelle={carteModeCollaborateur(app.collaborateurEnLigne).titre}
            valeur={carteModeCollaborateur(app.collaborateurEnLigne).valeur}
            testIdCarte="carte-mode-collaborateur"
          />
        )}
      </div>

      {estAppareilCollaborateur ? <ReponsesTelephone source={source} /> : <TuileDisponibilites />}

      <TableauSaison source={source} />

      <h2>Accès rapide aux cinq modules</h2>
      <div className="kalvor-acces-rapide">
        {catalogueModules.map((m) => (
          <button
            key={m.id}
            type="button"
            className="kalvor-btn kalvor-acces-module"
            data-testid={`acces-${m.id}`}
            onClick={() => nav.ouvrirModule(m.id)}
          >
            <Icone nom={m.icone} />
            <span className="kalvor-acces-nom">{estTelephone ? m.nomCourt || m.nom : m.nom}</span>
            <span className="kalvor-badge kalvor-badge-gris" data-testid={`compte-${m.id}`}>
              {comptes[m.id] ?? 0}
            </span>
          </button>
        ))}
      </div>
      {fichesSynthese && (
        <VisualiseurDocumentDiffere
          construire={construire}
          // The summary is a portrait document whatever the lists' orientation.
          orientationInitiale="portrait"
          nomFichier={nomFichierSynthese}
          surFermer={() => setFichesSynthese(null)}
        />
      )}
    </section>
  );
}
