// The training screen: the learner's progression, one card per module, the
// open evaluation, and the subject and answer sheets, certificates and
// diploma in the A4 viewer. Texts and rules come from web/formation.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  Icone,
  useFermeture,
  useNavigation,
  useSession,
  VisualiseurDocument,
} from '../../composants';
import type { MessagesVisualiseur } from '../../composants';
import { catalogueModules, moduleParId } from '../../core';
import { DEPLOIEMENT } from '../../deploiement';
import { ChargeurImagesFabricant, type OptionsDocument, type Orientation } from '../../documents';
import {
  CARTE_DIPLOME,
  carteModule,
  diplomeAcquis,
  documentCertificat,
  documentFeuilleEvaluation,
  donneesCertificatModule,
  donneesDiplome,
  EvaluationsFormation,
  legendeQuestion,
  ligneProgression,
  lireEtatFormation,
  MESSAGES_FEUILLES,
  MESSAGES_TITRE,
  nomFichierFeuille,
  nomFichierTitre,
  questionsModule,
  titreEvaluation,
  titreFormation,
  type EtatFormationApprenant,
  type GenreFeuille,
  type ReponsesEvaluation,
} from '../../formation';
import './ecran-formation.css';

// One per run: a second press while the first submission is being stored is
// recognised as the same submission, and the maker's pictures load once.
const evaluations = new EvaluationsFormation();
const imagesFabricant = new ChargeurImagesFabricant();

interface DemandeVisualiseur {
  construire: (orientation: Orientation) => OptionsDocument;
  nomFichier: (orientation: Orientation) => string;
  messages: Partial<MessagesVisualiseur>;
}

const CLASSE_BADGE = {
  neutre: 'kalvor-badge-gris',
  succes: 'kalvor-badge-vert',
  alerte: 'kalvor-badge-orange',
};

export function EcranFormation() {
  const { session, structure } = useSession();
  const { demarrerEntrainement } = useNavigation();
  const apprenant = session?.nom_complet || session?.identifiant || 'Apprenant';
  const [etat, setEtat] = useState<EtatFormationApprenant>({
    progression: new Map(),
    fichesFormation: {},
  });
  const [message, setMessage] = useState('');
  const [evaluation, setEvaluation] = useState<string | null>(null);
  const [reponses, setReponses] = useState<ReponsesEvaluation>({});
  const [envoi, setEnvoi] = useState(false);
  const [visualiseur, setVisualiseur] = useState<DemandeVisualiseur | null>(null);
  const haut = useRef<HTMLElement>(null);

  const relire = useCallback(async () => {
    setEtat(await lireEtatFormation(apprenant));
  }, [apprenant]);
  useEffect(() => {
    void relire();
  }, [relire]);

  const fermerEvaluation = useCallback(() => {
    setEvaluation(null);
    setReponses({});
  }, []);
  useFermeture(evaluation !== null, fermerEvaluation);

  const moduleEvalue = evaluation ? moduleParId(evaluation) : undefined;

  const ouvrirEvaluation = (moduleId: string): void => {
    setEvaluation(moduleId);
    setReponses({});
    setMessage('');
    haut.current?.scrollIntoView?.({ block: 'start' });
  };

  const soumettre = async (): Promise<void> => {
    if (!moduleEvalue || envoi) return;
    setEnvoi(true);
    try {
      const r = await evaluations.soumettre(apprenant, moduleEvalue, reponses);
      setMessage(r.message);
      if (r.ok) {
        fermerEvaluation();
        await relire();
      }
    } finally {
      setEnvoi(false);
    }
  };

  const ouvrirFeuille = (genre: GenreFeuille, moduleId: string): void => {
    const module = moduleParId(moduleId);
    if (!module) return;
    const noteRetenue = etat.progression.get(moduleId)?.note;
    setVisualiseur({
      construire: (orientation) =>
        documentFeuilleEvaluation({
          genre,
          module,
          apprenant,
          noteRetenue,
          structure,
          orientation,
        }),
      nomFichier: () => nomFichierFeuille(genre, moduleId),
      messages: MESSAGES_FEUILLES,
    });
  };

  const ouvrirTitre = async (moduleId: string | null): Promise<void> => {
    const module = moduleId ? moduleParId(moduleId) : undefined;
    const donnees = module
      ? donneesCertificatModule(module, etat.progression.get(module.id), apprenant)
      : donneesDiplome(apprenant);
    const images = await imagesFabricant.charger(DEPLOIEMENT.fabricant);
    setVisualiseur({
      construire: (orientation) =>
        documentCertificat({ ...donnees, orientation }, structure, images),
      nomFichier: () => nomFichierTitre(donnees),
      messages: MESSAGES_TITRE,
    });
  };

  const progression = ligneProgression(apprenant, etat.progression, catalogueModules);
  const toutReussi = diplomeAcquis(etat.progression, catalogueModules);

  return (
    <section className="kalvor-ecran kalvor-formation" data-testid="ecran-formation" ref={haut}>
      <h1>{titreFormation()}</h1>
      <p className="kalvor-muted" data-testid="progression-formation">
        {progression.avant}
        <strong>{progression.apprenant}</strong>
        {progression.apres}
      </p>

      {message && (
        <div
          className="kalvor-carte kalvor-formation-message"
          role="status"
          data-testid="message-formation"
        >
          <span>{message}</span>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            onClick={() => setMessage('')}
          >
            Fermer
          </button>
        </div>
      )}

      {moduleEvalue && (
        <form
          className="kalvor-carte kalvor-quiz"
          data-testid="quiz-formation"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            void soumettre();
          }}
        >
          <div className="kalvor-quiz-entete">
            <h2>{titreEvaluation(moduleEvalue)}</h2>
            <button
              type="button"
              className="kalvor-btn kalvor-btn-compact"
              onClick={() => ouvrirFeuille('sujet', moduleEvalue.id)}
            >
              <Icone nom="imprimer" />
              Sujet PDF / Imprimer
            </button>
          </div>
          {questionsModule(moduleEvalue).map((q, i) => (
            <fieldset key={q.id} className="kalvor-quiz-question" data-testid={`question-${q.id}`}>
              <legend>{legendeQuestion(i, q.enonce)}</legend>
              {q.options.map((option, j) => (
                <label key={j} className="kalvor-quiz-option">
                  <input
                    type="radio"
                    name={`quiz-${moduleEvalue.id}-${q.id}`}
                    value={j}
                    checked={reponses[q.id] === j}
                    onChange={() => setReponses((r) => ({ ...r, [q.id]: j }))}
                  />
                  <span>{option}</span>
                </label>
              ))}
            </fieldset>
          ))}
          <div className="kalvor-quiz-actions">
            <button type="button" className="kalvor-btn" onClick={fermerEvaluation}>
              Annuler
            </button>
            <button
              type="submit"
              className="kalvor-btn kalvor-btn-primaire"
              data-testid="soumettre-quiz-formation"
              disabled={envoi}
            >
              Corriger et noter (/20)
            </button>
          </div>
        </form>
      )}

      <div className="kalvor-formation-cartes">
        {catalogueModules.map((m) => {
          const carte = carteModule(m, etat.progression.get(m.id), etat.fichesFormation[m.id] ?? 0);
          return (
            <article
              key={m.id}
              className="kalvor-carte kalvor-formation-carte"
              data-testid={`carte-formation-${m.id}`}
            >
              <div className="kalvor-formation-carte-titre">
                <h2>
                  <Icone nom={m.icone} />
                  {carte.nom}
                </h2>
                <span
                  className={`kalvor-badge ${CLASSE_BADGE[carte.badge.ton]}`}
                  data-testid={`badge-${m.id}`}
                >
                  {carte.badge.libelle}
                </span>
              </div>
              <p className="kalvor-muted">{carte.ligne}</p>
              <div className="kalvor-formation-boutons">
                <button
                  type="button"
                  className="kalvor-btn kalvor-btn-primaire"
                  data-testid={`entrainer-${m.id}`}
                  onClick={() => demarrerEntrainement(m.id)}
                >
                  S'entraîner en mode formation
                </button>
                <button
                  type="button"
                  className="kalvor-btn"
                  data-testid={`evaluer-${m.id}`}
                  onClick={() => ouvrirEvaluation(m.id)}
                >
                  Passer l'évaluation (/20)
                </button>
                <button
                  type="button"
                  className="kalvor-btn"
                  data-testid={`sujet-pdf-${m.id}`}
                  onClick={() => ouvrirFeuille('sujet', m.id)}
                >
                  Sujet PDF
                </button>
                {carte.reussi && (
                  <>
                    <button
                      type="button"
                      className="kalvor-btn"
                      data-testid={`corrige-pdf-${m.id}`}
                      onClick={() => ouvrirFeuille('corrige', m.id)}
                    >
                      Corrigé PDF
                    </button>
                    <button
                      type="button"
                      className="kalvor-btn"
                      data-testid={`certificat-${m.id}`}
                      onClick={() => void ouvrirTitre(m.id)}
                    >
                      <Icone nom="certificat" />
                      Certificat officiel
                    </button>
                  </>
                )}
              </div>
            </article>
          );
        })}
      </div>

      {toutReussi && (
        <div className="kalvor-carte kalvor-formation-diplome" data-testid="carte-diplome">
          <h2>
            <Icone nom="diplome" />
            {CARTE_DIPLOME.titre}
          </h2>
          <p>{CARTE_DIPLOME.texte}</p>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="ouvrir-diplome-officiel"
            onClick={() => void ouvrirTitre(null)}
          >
            {CARTE_DIPLOME.bouton}
          </button>
        </div>
      )}

      {visualiseur && (
        <VisualiseurDocument
          construire={visualiseur.construire}
          orientationInitiale="portrait"
          nomFichier={visualiseur.nomFichier}
          messages={visualiseur.messages}
          surFermer={() => setVisualiseur(null)}
        />
      )}
    </section>
  );
}
