// The list's tool bar: CSV import and export and the list's document actions,
// folded behind one button on a narrow screen. Its buttons come in groups that
// wrap as a whole, so that no button is left alone on a line.
import type { ChangeEvent } from 'react';
import type { DefinitionModule, ValeursFiche } from '../../core';
import { BoutonPdfListeMobile, OutilsDocumentsListe } from './emplacements';

export interface ProprietesOutilsListe {
  module: DefinitionModule;
  lignes: readonly ValeursFiche[];
  etroit: boolean;
  peutEcrire: boolean;
  ouverts: boolean;
  basculer: () => void;
  fermer: () => void;
  onImporter: (evenement: ChangeEvent<HTMLInputElement>) => void;
  onExporter: () => void;
}

export function OutilsListe({
  module,
  lignes,
  etroit,
  peutEcrire,
  ouverts,
  basculer,
  fermer,
  onImporter,
  onExporter,
}: ProprietesOutilsListe) {
  return (
    <div className="kalvor-outils-module">
      {etroit && <BoutonPdfListeMobile module={module} lignes={lignes} />}
      {etroit && (
        <button
          type="button"
          className="kalvor-btn"
          data-testid="btn-outils-mobile"
          aria-expanded={ouverts}
          onClick={basculer}
        >
          Outils {ouverts ? '▴' : '▾'}
        </button>
      )}
      {(!etroit || ouverts) && (
        <div className="kalvor-outils-liste">
          <div className="kalvor-outils-groupe">
            {peutEcrire && (
              <label className="kalvor-btn" data-testid={`csv-import-${module.id}`}>
                Importer CSV
                <input
                  type="file"
                  accept=".csv,text/csv"
                  className="kalvor-fichier-cache"
                  onChange={(e) => {
                    fermer();
                    onImporter(e);
                  }}
                />
              </label>
            )}
            <button
              type="button"
              className="kalvor-btn"
              data-testid={`csv-export-${module.id}`}
              disabled={lignes.length === 0}
              onClick={() => {
                fermer();
                onExporter();
              }}
            >
              CSV
            </button>
          </div>
          <OutilsDocumentsListe module={module} lignes={lignes} fermerOutils={fermer} />
        </div>
      )}
    </div>
  );
}
