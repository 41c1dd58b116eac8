// The interactive help: getting started, one walk-through per module, and
// the printable user guide in the A4 viewer. Texts come from contenu-aide.
import { useCallback, useState } from 'react';
import { Icone, useNavigation, useSession, VisualiseurDocument } from '../../composants';
import { catalogueModules, moduleParId } from '../../core';
import type { Orientation } from '../../documents';
import {
  cartesPriseEnMain,
  ID_PRISE_EN_MAIN,
  sujetModule,
  sujetsAide,
  TEXTES_AIDE,
  titreAide,
} from './contenu-aide';
import { documentGuide, MESSAGES_GUIDE, nomFichierGuideUtilisation } from './guide-utilisation';
import './ecran-aide.css';

export function EcranAide() {
  const app = useNavigation();
  const { structure, estAppareilCollaborateur } = useSession();
  const [sujet, setSujet] = useState(ID_PRISE_EN_MAIN);
  const [guide, setGuide] = useState(false);
  const module = sujet === ID_PRISE_EN_MAIN ? undefined : moduleParId(sujet);
  const construireGuide = useCallback(
    (orientation: Orientation) => documentGuide(catalogueModules, structure, orientation),
    [structure],
  );

  return (
    <section className="kalvor-ecran kalvor-aide" data-testid="ecran-aide">
      <h1>{titreAide()}</h1>
      <p className="kalvor-muted">{TEXTES_AIDE.sousTitre}</p>
      <div className="kalvor-aide-actions">
        <button
          type="button"
          className="kalvor-btn"
          data-testid="btn-pdf-aide"
          onClick={() => setGuide(true)}
        >
          <Icone nom="imprimer" />
          {TEXTES_AIDE.boutonGuide}
        </button>
        <button
          type="button"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid="btn-aide-formation"
          onClick={() => app.naviguer('formation')}
        >
          <Icone nom="formation" />
          {TEXTES_AIDE.boutonFormation}
        </button>
      </div>

      <div className="kalvor-aide-sujets" role="group" aria-label="Sujets d'aide">
        {sujetsAide(catalogueModules).map((s) => (
          <button
            key={s.id}
            type="button"
            className={`kalvor-btn kalvor-btn-compact${s.id === sujet ? ' kalvor-btn-primaire' : ''}`}
            aria-pressed={s.id === sujet}
            data-testid={`sujet-aide-${s.id}`}
            onClick={() => setSujet(s.id)}
          >
            {s.icone ? <Icone nom={s.icone} /> : null}
            {s.libelle}
          </button>
        ))}
      </div>

      {module ? (
        <SujetModule moduleId={module.id} />
      ) : (
        <div className="kalvor-aide-cartes" data-testid="aide-prise-en-main">
          {cartesPriseEnMain(estAppareilCollaborateur).map((c) => (
            <article key={c.numero} className="kalvor-carte kalvor-aide-carte">
              <h2>
                <span className="kalvor-aide-numero">{c.numero}</span>
                {c.titre}
              </h2>
              <p>
                {c.paragraphe.map((seg, i) =>
                  seg.gras ? (
                    <strong key={i}>{seg.texte}</strong>
                  ) : (
                    <span key={i}>{seg.texte}</span>
                  ),
                )}
              </p>
              {c.bouton && <BoutonEcran {...c.bouton} />}
            </article>
          ))}
        </div>
      )}

      {guide && (
        <VisualiseurDocument
          construire={construireGuide}
          orientationInitiale="portrait"
          nomFichier={nomFichierGuideUtilisation}
          messages={{
            enregistrement: MESSAGES_GUIDE.enregistrement,
            ouverture: MESSAGES_GUIDE.enregistrement,
            echecEnregistrement: MESSAGES_GUIDE.echecEnregistrement,
            impression: MESSAGES_GUIDE.impression,
            echecImpression: MESSAGES_GUIDE.echecImpression,
          }}
          surFermer={() => setGuide(false)}
        />
      )}
    </section>
  );
}

function SujetModule({ moduleId }: { moduleId: string }) {
  const app = useNavigation();
  const module = moduleParId(moduleId);
  if (!module) return null;
  const s = sujetModule(module);
  return (
    <article className="kalvor-carte kalvor-aide-module" data-testid={`aide-module-${moduleId}`}>
      <h2>
        <Icone nom={module.icone} />
        {s.titre}
      </h2>
      <p className="kalvor-muted">{s.ligneObjet}</p>
      <ol className="kalvor-aide-etapes">
        {s.etapes.map((e, i) => (
          <li key={i}>{e}</li>
        ))}
      </ol>
      <button
        type="button"
        className="kalvor-btn kalvor-btn-primaire"
        data-testid={`aide-ouvrir-${moduleId}`}
        onClick={() => app.ouvrirModule(moduleId)}
      >
        {s.boutonOuvrir}
      </button>
    </article>
  );
}

function BoutonEcran({ libelle, ecran }: { libelle: string; ecran: 'mises_a_jour' }) {
  const app = useNavigation();
  return (
    <button
      type="button"
      className="kalvor-btn"
      data-testid="btn-aide-mises-a-jour"
      onClick={() => app.naviguer(ecran)}
    >
      {libelle}
    </button>
  );
}
