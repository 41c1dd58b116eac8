// The list part of the module screen below its tools: indicators, search and
// filter bar, selection bar and the table (or the empty states).
import type { DefinitionModule, ValeursFiche } from '../../core';
import { CarteIndicateur, ListeDeroulante } from '../../composants';
import { formaterMontant } from './formulaire/formats';
import { ActionsDocumentsSelection } from './emplacements';
import { FILTRE_TOUS } from './lignes';
import { TableauEtroit, TableauLarge } from './tableaux';
import type { ListeModule } from './use-liste-module';

export interface ProprietesVueListe {
  module: DefinitionModule;
  liste: ListeModule;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  /** The alignment toolbar targets cells of the wide table, so it forces that table. */
  tableauLarge: boolean;
  onCreer: () => void;
  onOuvrir: (fiche: ValeursFiche) => void;
  onModifier: (fiche: ValeursFiche) => void;
  onActions: (fiche: ValeursFiche) => void;
  onSupprimer: (ids: string[], sujet: string) => void;
}

export function VueListe({
  module,
  liste,
  devise,
  peutEcrire,
  peutSupprimer,
  tableauLarge,
  onCreer,
  onOuvrir,
  onModifier,
  onActions,
  onSupprimer,
}: ProprietesVueListe) {
  const { lignes, selection } = liste;
  const statutChamp = module.champs.find((c) => c.type === 'statut');
  const proprietesTableau = {
    module,
    lignes,
    devise,
    selection,
    tri: liste.tri,
    peutEcrire,
    onTrier: liste.trierPar,
    onCocher: liste.cocher,
    onToutCocher: liste.toutCocher,
    onOuvrir,
    onModifier,
  };
  return (
    <>
      <div className="kalvor-kpi-grid">
        {module.indicateurs.map((definition, i) => {
          // Until the whole list is read the cards keep their place and say so.
          const k = liste.indicateurs?.[i];
          return (
            <CarteIndicateur
              key={definition.libelle}
              libelle={definition.libelle}
              valeur={
                !k ? '…' : k.estMontant ? formaterMontant(k.valeur, devise) : String(k.valeur)
              }
            />
          );
        })}
      </div>

      <div className="kalvor-barre-liste">
        <input
          type="search"
          className="kalvor-recherche"
          data-testid={`recherche-${module.id}`}
          placeholder="Rechercher…"
          aria-label={`Rechercher dans ${module.nom}`}
          value={liste.recherche}
          onChange={(e) => liste.setRecherche(e.target.value)}
        />
        <ListeDeroulante
          className="kalvor-filtre"
          data-testid={`filtre-${module.id}`}
          aria-label="Filtrer par statut"
          value={liste.filtre}
          onChange={(e) => liste.setFiltre(e.target.value)}
        >
          <option value={FILTRE_TOUS}>Tous</option>
          {(statutChamp?.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </ListeDeroulante>
        {peutEcrire && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire kalvor-btn-icone"
            data-testid={`ajouter-${module.id}`}
            aria-label={`Ajouter ${module.objetCentral}`}
            title={`Ajouter ${module.objetCentral}`}
            onClick={onCreer}
          >
            +
          </button>
        )}
      </div>

      {selection.size > 0 && (
        <div className="kalvor-barre-selection" data-testid={`selection-${module.id}`}>
          <span>{selection.size} sélectionné(s)</span>
          {peutSupprimer && (
            <button
              type="button"
              className="kalvor-btn kalvor-btn-destructif"
              data-testid={`supprimer-selection-${module.id}`}
              onClick={() =>
                onSupprimer([...selection], `${selection.size} élément(s) sélectionné(s)`)
              }
            >
              Supprimer ({selection.size})
            </button>
          )}
          <ActionsDocumentsSelection module={module} selection={liste.fichesSelectionnees} />
        </div>
      )}

      {liste.chargement ? (
        <p className="kalvor-muted">Chargement des données locales...</p>
      ) : liste.fiches.length === 0 ? (
        <div className="kalvor-carte kalvor-vide">
          <p>Aucun élément enregistré dans {module.nom}.</p>
          {peutEcrire && (
            <button type="button" className="kalvor-btn kalvor-btn-primaire" onClick={onCreer}>
              Créer le premier élément
            </button>
          )}
        </div>
      ) : lignes.length === 0 ? (
        <div className="kalvor-carte kalvor-vide">
          <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
          <button
            type="button"
            className="kalvor-btn"
            onClick={() => {
              liste.setRecherche('');
              liste.setFiltre(FILTRE_TOUS);
            }}
          >
            Effacer les filtres
          </button>
        </div>
      ) : liste.etroit && !tableauLarge ? (
        <TableauEtroit {...proprietesTableau} onActions={onActions} />
      ) : (
        <TableauLarge {...proprietesTableau} />
      )}
    </>
  );
}
