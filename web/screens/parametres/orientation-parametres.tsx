// The default orientation of prints and PDF exports, one choice per kind of
// document, remembered on this device.
import { useEffect, useState, type ReactElement } from 'react';
import {
  ecrireOrientation,
  lirePreferencesOrientation,
  NOM_ORIENTATION,
  reinitialiserOrientations,
  type GenreOrientation,
  type Orientation,
} from '../../documents';
import { SelecteurOrientation } from '../../composants';

const LIGNES_ORIENTATION: readonly { genre: GenreOrientation; libelle: string; message: string }[] =
  [
    {
      genre: 'fiche',
      libelle: 'Fiches individuelles',
      message: 'Orientation des fiches individuelles enregistrée : ',
    },
    {
      genre: 'liste',
      libelle: 'États récapitulatifs & tableaux',
      message: 'Orientation des états récapitulatifs enregistrée : ',
    },
    {
      genre: 'vierge',
      libelle: 'Fiches vierges terrain (PDF)',
      message: 'Orientation des fiches vierges enregistrée : ',
    },
  ];

export function OrientationParametres({
  surMessage,
}: {
  surMessage: (message: string) => void;
}): ReactElement {
  const [orientations, setOrientations] = useState(() => lirePreferencesOrientation());
  useEffect(() => {
    // The orientations may change in a viewer opened from elsewhere.
    const relire = () => setOrientations(lirePreferencesOrientation());
    window.addEventListener('kalvor-doc-orientation-modifiee', relire);
    return () => window.removeEventListener('kalvor-doc-orientation-modifiee', relire);
  }, []);

  const choisirOrientation = (genre: GenreOrientation, o: Orientation, debut: string) => {
    setOrientations(ecrireOrientation(genre, o));
    surMessage(`${debut}${NOM_ORIENTATION[o]}.`);
  };

  return (
    <div className="kalvor-carte" data-testid="bloc-orientation-parametres">
      <h2>Orientation par défaut des impressions et exports PDF</h2>
      <p className="kalvor-muted">
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et
        fichiers PDF. Vous pouvez aussi la modifier à tout moment juste avant d'imprimer ou
        d'exporter.
      </p>
      {LIGNES_ORIENTATION.map((l) => (
        <div key={l.genre} className="kalvor-ligne-orientation">
          <span className="kalvor-libelle">{l.libelle}</span>
          <SelecteurOrientation
            valeur={orientations[l.genre]}
            genre={l.genre}
            prefixeTestId={`param-orientation-${l.genre}`}
            surChangement={(o) => choisirOrientation(l.genre, o, l.message)}
          />
        </div>
      ))}
      <button
        type="button"
        className="kalvor-btn"
        data-testid="btn-reset-orientation"
        onClick={() => {
          setOrientations(reinitialiserOrientations());
          surMessage(
            'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).',
          );
        }}
      >
        Rétablir les recommandations (Portrait / Paysage)
      </button>
    </div>
  );
}
