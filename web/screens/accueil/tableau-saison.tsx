// The season at a glance on Home: what comes next, the form, who cannot
// play, the cash box, the scorers, attendance and the kit to renew. Every
// tile opens its module's list already filtered or sorted the way the tile
// reads, through the list's remembered state.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { texteVersBase64, enregistrerFichierLocal } from '../../bridge';
import { catalogueModules, moduleParId, type SensTri } from '../../core';
import { formaterMontant } from '../../format';
import { APPLICATION } from '../../types';
import { Icone, useNavigation, useSession } from '../../composants';
import { memoireVues } from '../module/memoire';
import { FILTRE_TOUS } from '../module/lignes';
import { sourceLocale, type SourceFiches } from '../module/source';
import { cacheSaison, type FichesParTable } from './cache-saison';
import {
  calculerChiffresAccueil,
  STATUT_A_RENOUVELER,
  STATUT_SEANCE_FAITE,
  STATUTS_INDISPONIBLES,
  texteJoursRestants,
  type ChiffresAccueil,
} from './chiffres-saison';
import {
  ecrireCalendrierIcs,
  evenementsAVenir,
  nomFichierCalendrier,
  TYPE_ICS,
} from './calendrier-ics';
import {
  BandeResultats,
  BarresButeurs,
  BarresCaisse,
  ColonnesPresences,
} from './graphiques-saison';
import './tableau-saison.css';
import { texteErreur } from '../../commun';

export interface VueListe {
  filtre?: string;
  recherche?: string;
  colonne?: string;
  sens?: SensTri;
}

/** What a tile asks of the list it opens; the rest starts from the module's defaults. */
export function preparerListe(moduleId: string, vue: VueListe): void {
  const module = moduleParId(moduleId);
  if (!module) return;
  memoireVues.ecrire(moduleId, {
    recherche: vue.recherche ?? '',
    filtre: vue.filtre ?? FILTRE_TOUS,
    colonne: vue.colonne ?? module.triDefaut.colonne,
    sens: vue.sens ?? module.triDefaut.sens ?? 'desc',
    defilement: 0,
  });
}

/** On the page's own store the records are kept between visits; elsewhere they are read each time. */
async function lireTout(source: SourceFiches): Promise<FichesParTable> {
  if (source === sourceLocale) return await cacheSaison.lire(source);
  const listes = await Promise.all(catalogueModules.map((m) => source.lire(m, false)));
  return Object.fromEntries(catalogueModules.map((m, i) => [m.table, listes[i] ?? []]));
}

function Tuile({
  testId,
  titre,
  ouvrir,
  libelle,
  children,
}: {
  testId: string;
  titre: string;
  ouvrir: () => void;
  /** Where the tile leads, as a tooltip; the tile's own text stays its accessible name. */
  libelle: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="kalvor-carte kalvor-tuile-saison"
      data-testid={testId}
      title={libelle}
      onClick={ouvrir}
    >
      <span className="kalvor-tuile-titre">{titre}</span>
      {children}
    </button>
  );
}

const pluriel = (n: number, mot: string) => `${n} ${mot}${n > 1 ? 's' : ''}`;

export function TableauSaison({ source }: { source: SourceFiches }) {
  const { comptes, structure } = useSession();
  const { ouvrirModule } = useNavigation();
  // Kept records paint the board at once; the read below only confirms them.
  const [fiches, setFiches] = useState<FichesParTable | null>(() =>
    source === sourceLocale ? cacheSaison.lireSynchrone() : null,
  );
  const [chiffres, setChiffres] = useState<ChiffresAccueil | null>(() =>
    fiches ? cacheSaison.chiffres(fiches) : null,
  );
  const fichesLues = useRef(fiches);
  const [erreur, setErreur] = useState('');
  const [message, setMessage] = useState('');
  const [export_, setExport] = useState(false);

  // Read again whenever the shell recounts (a return to Home, a change of data).
  useEffect(() => {
    let actif = true;
    lireTout(source)
      .then((lues) => {
        if (!actif) return;
        const avant = fichesLues.current;
        // The same kept tables: nothing to compute again.
        if (!avant || catalogueModules.some((m) => avant[m.table] !== lues[m.table])) {
          fichesLues.current = lues;
          setFiches(lues);
          setChiffres(
            source === sourceLocale ? cacheSaison.chiffres(lues) : calculerChiffresAccueil(lues),
          );
        }
        setErreur('');
      })
      .catch((e: unknown) => {
        if (actif) setErreur(`Lecture du tableau de bord impossible : ${String(e)}`);
      });
    return () => {
      actif = false;
    };
  }, [source, comptes]);

  useEffect(() => {
    if (chiffres) performance.mark?.('kalvor-accueil-tuiles');
  }, [chiffres]);

  const ouvrir = (moduleId: string, vue: VueListe = {}) => {
    preparerListe(moduleId, vue);
    ouvrirModule(moduleId);
  };

  const exporterCalendrier = async (): Promise<void> => {
    if (export_ || !fiches) return;
    setExport(true);
    setMessage('');
    try {
      const evenements = evenementsAVenir(fiches);
      const texte = ecrireCalendrierIcs(evenements, {
        nomCalendrier: structure.nomOrganisme,
        paysCode: structure.paysCode,
      });
      const sauve = await enregistrerFichierLocal(
        nomFichierCalendrier(APPLICATION.prefixeDocuments),
        TYPE_ICS,
        texteVersBase64(texte),
        false,
      );
      setMessage(
        sauve.ok
          ? `Calendrier exporté : ${pluriel(evenements.length, 'événement')} à venir. ${sauve.message}`
          : sauve.message,
      );
    } catch (e) {
      setMessage(`Export du calendrier impossible : ${texteErreur(e)}`);
    } finally {
      setExport(false);
    }
  };

  if (erreur) {
    return (
      <p role="alert" className="kalvor-message-erreur">
        {erreur}
      </p>
    );
  }
  if (!chiffres) {
    return (
      <p className="kalvor-muted" data-testid="tableau-saison-chargement">
        Chargement du tableau de bord…
      </p>
    );
  }

  const { prochainMatch, prochaineSeance, bilan, caisse } = chiffres;
  const montant = (v: number) => formaterMontant(v, structure.devise);
  const parStatut = STATUTS_INDISPONIBLES.map((statut) => ({
    statut,
    joueurs: chiffres.indisponibles.filter((j) => j.statut === statut),
  }));

  return (
    <section className="kalvor-tableau-saison" data-testid="tableau-saison" aria-label="La saison">
      <div className="kalvor-tableau-saison-entete">
        <h2>La saison</h2>
        <button
          type="button"
          className="kalvor-btn"
          data-testid="btn-exporter-calendrier"
          disabled={export_}
          onClick={() => void exporterCalendrier()}
        >
          <Icone nom="calendrier" />
          {export_ ? 'Export du calendrier…' : 'Exporter le calendrier (.ics)'}
        </button>
      </div>
      {message && (
        <p role="status" className="kalvor-muted" data-testid="message-calendrier">
          {message}
        </p>
      )}
      {chiffres.exemplesSeulement && (
        <p className="kalvor-muted" data-testid="saison-exemples-seulement">
          Les fiches d'exemple ne comptent pas dans le tableau de bord : saisissez vos vrais matchs,
          joueurs et séances pour le voir se remplir.
        </p>
      )}
      <div className="kalvor-saison-grille">
        <Tuile
          testId="tuile-prochain-match"
          titre="Prochain match"
          libelle="Prochain match : ouvrir les matchs à disputer"
          ouvrir={() =>
            ouvrir('module2', { filtre: 'À disputer', colonne: 'date_match', sens: 'asc' })
          }
        >
          {prochainMatch ? (
            <>
              <span className="kalvor-tuile-fort">
                {prochainMatch.adversaire || 'Adversaire ?'}
              </span>
              <span>
                {prochainMatch.date} ·{' '}
                <strong>{texteJoursRestants(prochainMatch.joursRestants)}</strong>
              </span>
              <span className="kalvor-muted">{prochainMatch.terrain}</span>
              <span className="kalvor-muted">{prochainMatch.competition}</span>
            </>
          ) : (
            <span className="kalvor-muted">Aucun match à disputer au calendrier.</span>
          )}
        </Tuile>

        <Tuile
          testId="tuile-prochaine-seance"
          titre="Prochaine séance"
          libelle="Prochaine séance : ouvrir les séances programmées"
          ouvrir={() =>
            ouvrir('module3', {
              filtre: prochaineSeance?.statut ?? 'Programmée',
              colonne: 'date_seance',
              sens: 'asc',
            })
          }
        >
          {prochaineSeance ? (
            <>
              <span className="kalvor-tuile-fort">{prochaineSeance.theme}</span>
              <span>
                {prochaineSeance.date} ·{' '}
                <strong>{texteJoursRestants(prochaineSeance.joursRestants)}</strong>
              </span>
              <span className="kalvor-muted">{prochaineSeance.horaire}</span>
            </>
          ) : (
            <span className="kalvor-muted">Aucune séance programmée.</span>
          )}
        </Tuile>

        <Tuile
          testId="tuile-derniers-resultats"
          titre="Derniers résultats"
          libelle="Derniers résultats : ouvrir les matchs, les plus récents d'abord"
          ouvrir={() => ouvrir('module2', { colonne: 'date_match', sens: 'desc' })}
        >
          {chiffres.derniersResultats.length > 0 ? (
            <BandeResultats resultats={chiffres.derniersResultats} />
          ) : (
            <span className="kalvor-muted">Aucun match joué.</span>
          )}
          <span data-testid="bilan-saison">
            {`${pluriel(bilan.joues, 'match')} joué${bilan.joues > 1 ? 's' : ''} · `}
            {`${bilan.victoires} V · ${bilan.nuls} N · ${bilan.defaites} D`}
          </span>
          <span className="kalvor-muted">
            {`Buts : ${bilan.butsPour} marqués, ${bilan.butsContre} encaissés`}
          </span>
        </Tuile>

        <div className="kalvor-carte kalvor-tuile-saison" data-testid="tuile-indisponibles">
          <span className="kalvor-tuile-titre">Indisponibles</span>
          {chiffres.indisponibles.length === 0 && (
            <span className="kalvor-muted">Tout le monde peut jouer.</span>
          )}
          {parStatut
            .filter((g) => g.joueurs.length > 0)
            .map((g) => (
              <button
                key={g.statut}
                type="button"
                className="kalvor-tuile-lien"
                data-testid={`indisponibles-${g.statut === 'Blessé / Repos' ? 'blesses' : 'suspendus'}`}
                onClick={() => ouvrir('module1', { filtre: g.statut })}
              >
                <span className="kalvor-tuile-fort">{`${g.statut} (${g.joueurs.length})`}</span>
                <span>
                  {g.joueurs
                    .map((j) => (j.numero > 0 ? `${j.nom} (n° ${j.numero})` : j.nom))
                    .join(', ')}
                </span>
              </button>
            ))}
        </div>

        <Tuile
          testId="tuile-caisse"
          titre="Caisse du club"
          libelle="Caisse du club : ouvrir les opérations de caisse"
          ouvrir={() => ouvrir('module5')}
        >
          <span className="kalvor-tuile-fort" data-testid="caisse-solde">
            {`Solde : ${montant(caisse.solde)}`}
          </span>
          <BarresCaisse recettes={caisse.recettes} depenses={caisse.depenses} />
          <span className="kalvor-saison-legende">
            <span className="kalvor-saison-pastille kalvor-saison-recette" />
            <span data-testid="caisse-recettes">{`Encaissé : ${montant(caisse.recettes)}`}</span>
          </span>
          <span className="kalvor-saison-legende">
            <span className="kalvor-saison-pastille kalvor-saison-depense" />
            <span data-testid="caisse-depenses">{`Dépensé : ${montant(caisse.depenses)}`}</span>
          </span>
        </Tuile>

        <Tuile
          testId="tuile-buteurs"
          titre="Meilleurs buteurs"
          libelle="Meilleurs buteurs : ouvrir les joueurs, les buteurs d'abord"
          ouvrir={() => ouvrir('module1', { colonne: 'buts_saison', sens: 'desc' })}
        >
          {chiffres.buteurs.length > 0 ? (
            <BarresButeurs buteurs={chiffres.buteurs} />
          ) : (
            <span className="kalvor-muted">Aucun but inscrit.</span>
          )}
        </Tuile>

        <Tuile
          testId="tuile-presences"
          titre="Présences aux entraînements"
          libelle="Présences : ouvrir les séances effectuées"
          ouvrir={() =>
            ouvrir('module3', { filtre: STATUT_SEANCE_FAITE, colonne: 'date_seance', sens: 'desc' })
          }
        >
          {chiffres.presences.length > 0 ? (
            <>
              <ColonnesPresences presences={chiffres.presences} />
              <span className="kalvor-muted">
                {`Moyenne : ${Math.round(
                  chiffres.presences.reduce((n, p) => n + p.presents, 0) /
                    chiffres.presences.length,
                )} joueurs sur ${pluriel(chiffres.presences.length, 'séance')}`}
              </span>
            </>
          ) : (
            <span className="kalvor-muted">Aucune séance effectuée.</span>
          )}
        </Tuile>

        <Tuile
          testId="tuile-a-renouveler"
          titre="Équipement à renouveler"
          libelle="Équipement à renouveler : ouvrir les lots à renouveler"
          ouvrir={() => ouvrir('module4', { filtre: STATUT_A_RENOUVELER })}
        >
          {chiffres.aRenouveler.length > 0 ? (
            chiffres.aRenouveler.slice(0, 5).map((m) => <span key={m.id}>{m.designation}</span>)
          ) : (
            <span className="kalvor-muted">Rien à renouveler.</span>
          )}
          {chiffres.aRenouveler.length > 5 && (
            <span className="kalvor-muted">{`et ${chiffres.aRenouveler.length - 5} autre(s)`}</span>
          )}
        </Tuile>
      </div>
    </section>
  );
}
