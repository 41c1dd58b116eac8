// Updates and what is new: the built-in change log reads offline; the
// update server is asked only when the user presses a button, and a new
// version is installed only after its manifest is proved and the club's
// data are backed up.
import { useRef, useState } from 'react';
import { installerApkVerifie } from '../../bridge';
import { Icone, useSession } from '../../composants';
import {
  blocsJournal,
  dateDerniereVerification,
  empreinteManifeste,
  FILTRES_JOURNAL,
  GardeMaj,
  idFiltreJournal,
  installerMiseAJourAppareil,
  OCTETS_PAR_MO,
  tailleAnnoncee,
  verifierMiseAJourAppareil,
  type CategorieChangement,
  type FiltreJournal,
  type ManifesteMaj,
  type ProgressionInstallation,
} from '../../mises-a-jour';
import { APPLICATION } from '../../types';
import './ecran-mises-a-jour.css';

export const TEXTE_VERIFICATION_EN_COURS = 'Vérification ponctuelle auprès de KALVOR en cours…';

const CLASSE_CATEGORIE: Record<CategorieChangement, string> = {
  Nouveautés: 'kalvor-badge-vert',
  Améliorations: 'kalvor-maj-badge-neutre',
  Corrections: 'kalvor-badge-orange',
};

/** "12,3" for a size in bytes, in MB with one decimal. */
function enMo(octets: number): string {
  return (octets / OCTETS_PAR_MO).toFixed(1).replace('.', ',');
}

/** The step, the percent and, once something arrived, what was received. */
export function texteProgression(p: ProgressionInstallation): string {
  const pourcentage = `${Math.round(p.pourcentage)} %`;
  const recu =
    p.recuMo > 0 ? ` (${p.recuMo} Mo${p.totalMo !== null ? ` / ${p.totalMo} Mo` : ''})` : '';
  return `${p.etape} ${pourcentage}${recu}`;
}

function largeurBarre(pourcentage: number): number {
  return Math.min(100, Math.max(2, Math.round(pourcentage)));
}

export function EcranMisesAJour() {
  const app = useSession();
  const version = APPLICATION.version;
  // One guard per visit: a press during the other operation starts nothing.
  const garde = useRef(new GardeMaj());
  const [verification, setVerification] = useState(false);
  // Completed checks in this visit: lets a watcher tell one answer from the next.
  const [verifications, setVerifications] = useState(0);
  const [installation, setInstallation] = useState(false);
  const [statut, setStatut] = useState('');
  const [erreur, setErreur] = useState('');
  const [manifeste, setManifeste] = useState<ManifesteMaj | null>(null);
  const [progression, setProgression] = useState<ProgressionInstallation | null>(null);
  const [cheminEnAttente, setCheminEnAttente] = useState<string | null>(null);
  const [derniereVerification, setDerniereVerification] = useState(() =>
    dateDerniereVerification(),
  );
  const [filtre, setFiltre] = useState<FiltreJournal>('Tout');
  const blocs = blocsJournal(filtre, version);
  const [fermes, setFermes] = useState<ReadonlySet<string>>(() => new Set());
  const [ouverts, setOuverts] = useState<ReadonlySet<string>>(() => new Set());
  const occupe = verification || installation;

  const verifier = async (): Promise<void> => {
    await garde.current.executer('verification', async () => {
      setVerification(true);
      setErreur('');
      setStatut(TEXTE_VERIFICATION_EN_COURS);
      try {
        const r = await verifierMiseAJourAppareil(version, APPLICATION.identifiantPaquet);
        app.signalerVerificationMaj();
        setDerniereVerification(dateDerniereVerification());
        if (r.ok) {
          setStatut(r.message);
          setManifeste(r.miseAJourDisponible && r.manifeste ? r.manifeste : null);
        } else {
          setStatut('');
          setErreur(r.message);
          setManifeste(null);
        }
      } finally {
        setVerification(false);
        setVerifications((n) => n + 1);
      }
    });
  };

  const installer = async (m: ManifesteMaj): Promise<void> => {
    await garde.current.executer('installation', async () => {
      setInstallation(true);
      setErreur('');
      setCheminEnAttente(null);
      setProgression(null);
      try {
        const r = await installerMiseAJourAppareil(
          m,
          app.session?.identifiant ?? '',
          setProgression,
        );
        if (r.ok) {
          setStatut(r.message);
          if (r.permissionRequise && r.chemin) setCheminEnAttente(r.chemin);
        } else {
          setErreur(r.message);
        }
      } finally {
        setInstallation(false);
        setProgression(null);
      }
    });
  };

  const lancerEnAttente = async (): Promise<void> => {
    if (!cheminEnAttente || !manifeste) return;
    const r = await installerApkVerifie(cheminEnAttente, empreinteManifeste(manifeste));
    if (r.ok && !r.permissionRequise) setCheminEnAttente(null);
    if (r.ok) setStatut(r.message);
    else setErreur(r.message);
  };

  const reessayer = (): void => {
    if (manifeste) void installer(manifeste);
    else void verifier();
  };

  const basculerBloc = (bloc: string, premier: boolean, ouvert: boolean): void => {
    // The first block starts open: its state is kept as "closed by the
    // user"; the others as "opened by the user".
    const maj = (s: ReadonlySet<string>): Set<string> => {
      const copie = new Set(s);
      if (copie.has(bloc)) copie.delete(bloc);
      else copie.add(bloc);
      return copie;
    };
    if (premier) {
      if (ouvert === fermes.has(bloc)) setFermes(maj);
    } else if (ouvert !== ouverts.has(bloc)) setOuverts(maj);
  };

  const taille = manifeste ? tailleAnnoncee(manifeste) : null;

  return (
    <section
      className="kalvor-ecran kalvor-maj"
      data-testid="ecran-mises-a-jour"
      data-verifications={verifications}
    >
      <div className="kalvor-carte kalvor-maj-carte">
        <h1>Mises à jour &amp; Nouveautés</h1>
        <p className="kalvor-maj-version">
          <span data-testid="maj-version-actuelle">Version installée : {version}</span>
          <span data-testid="maj-derniere-verification">
            {derniereVerification
              ? ` · Dernière vérification : ${derniereVerification}`
              : ' · 100 % hors ligne par défaut'}
          </span>
        </p>
        <button
          type="button"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid="btn-verifier-mises-a-jour"
          disabled={occupe}
          onClick={() => void verifier()}
        >
          <Icone nom="rafraichir" />
          {verification ? 'Vérification…' : 'Vérifier les mises à jour'}
        </button>
      </div>

      <p className="kalvor-maj-garantie" data-testid="garantie-maj-sans-perte">
        Installer une nouvelle version conserve toutes vos fiches, vos documents, vos comptes et vos
        réglages. Aucune connexion Internet automatique n'est jamais lancée sans votre accord.
      </p>

      {statut && (
        <p className="kalvor-maj-statut" role="status" data-testid="statut-verification-maj">
          {statut}
        </p>
      )}
      {erreur && (
        <div className="kalvor-maj-erreur" role="alert" data-testid="erreur-maj">
          <p>{erreur}</p>
          <button
            type="button"
            className="kalvor-btn"
            data-testid="btn-reessayer-maj"
            disabled={occupe}
            onClick={reessayer}
          >
            <Icone nom="rafraichir" />
            Réessayer
          </button>
        </div>
      )}

      {manifeste && (
        <div className="kalvor-carte kalvor-maj-disponible" data-testid="carte-maj-disponible">
          <h2>Nouvelle version {String(manifeste.latest_version)} prête à installer</h2>
          <p className="kalvor-maj-empreinte" data-testid="maj-empreinte">
            Empreinte vérifiée : {empreinteManifeste(manifeste).slice(0, 16)}…
            {typeof taille === 'number' ? ` · Taille : ${enMo(taille)} Mo` : ''}
          </p>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-installer-maj"
            disabled={occupe}
            onClick={() => void installer(manifeste)}
          >
            <Icone nom="exporter" />
            {installation
              ? 'Téléchargement sécurisé…'
              : `Télécharger et installer v${String(manifeste.latest_version)}`}
          </button>
          {installation && progression && (
            <div className="kalvor-maj-progression" data-testid="barre-progression-maj">
              <p role="status">{texteProgression(progression)}</p>
              <div className="kalvor-maj-piste">
                <div
                  className="kalvor-maj-barre"
                  style={{ width: `${largeurBarre(progression.pourcentage)}%` }}
                />
              </div>
            </div>
          )}
          {cheminEnAttente && (
            <button
              type="button"
              className="kalvor-btn kalvor-btn-primaire"
              data-testid="btn-lancer-installation-maj"
              onClick={() => void lancerEnAttente()}
            >
              Lancer l'installation maintenant
            </button>
          )}
        </div>
      )}

      <div className="kalvor-carte kalvor-maj-journal">
        <h2>Journal des nouveautés (consultable sans Internet)</h2>
        <div
          className="kalvor-maj-filtres"
          role="tablist"
          aria-label="Filtrer le journal des modifications"
        >
          {FILTRES_JOURNAL.map((f) => (
            <button
              key={f}
              type="button"
              role="tab"
              aria-selected={f === filtre}
              className={`kalvor-btn kalvor-btn-compact${f === filtre ? ' kalvor-actif' : ''}`}
              data-testid={idFiltreJournal(f)}
              onClick={() => setFiltre(f)}
            >
              {f}
            </button>
          ))}
        </div>
        {blocs.map((bloc) => {
          const ouvert = bloc.actuelle ? !fermes.has(bloc.version) : ouverts.has(bloc.version);
          return (
            <details
              key={bloc.version}
              className="kalvor-maj-bloc"
              data-testid={`bloc-version-${bloc.version}`}
              open={ouvert}
              onToggle={(e) => basculerBloc(bloc.version, bloc.actuelle, e.currentTarget.open)}
            >
              <summary>
                <span>
                  Version {bloc.version} — {bloc.date}
                  {bloc.actuelle ? ' (Version actuelle)' : ''}
                </span>
                <span
                  className={`kalvor-badge ${bloc.actuelle ? 'kalvor-badge-vert' : 'kalvor-badge-gris'}`}
                  data-testid={`badge-version-${bloc.version}`}
                >
                  {bloc.badge}
                </span>
              </summary>
              <p className="kalvor-muted">{bloc.resume}</p>
              <ul className="kalvor-maj-changements">
                {bloc.changements.map((c, i) => (
                  <li key={i}>
                    <span className={`kalvor-badge ${CLASSE_CATEGORIE[c.categorie]}`}>
                      {c.categorie}
                    </span>
                    <span>{c.texte}</span>
                  </li>
                ))}
              </ul>
            </details>
          );
        })}
      </div>
    </section>
  );
}
