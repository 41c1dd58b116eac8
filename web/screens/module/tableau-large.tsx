// The wide list table: every list column, sortable headings, a selection box
// per row.
import { memo, useMemo } from 'react';
import type { DefinitionChamp } from '../../core';
import { estChampMontant } from './formulaire/formats';
import { celluleLarge, estJeton, jetonTri } from './cellules';
import { colonnesLarges, referenceFiche } from './colonnes';
import { LIGNE_ENTETE, useAlignementModule } from './emplacements';
import { Sentinelle, useTranche } from './tranche';
import type { ProprietesTableau } from './tableaux';

export const TableauLarge = memo(function TableauLarge(props: ProprietesTableau) {
  const { module, devise } = props;
  const colonnes = useMemo(() => colonnesLarges(module), [module]);
  const { visibles, reste, sentinelle } = useTranche(props.lignes);
  const toutCoche =
    props.lignes.length > 0 && props.lignes.every((f) => props.selection.has(String(f.id)));
  // Cell layout chosen with the alignment toolbar; while it is open a click targets a cell.
  const alignement = useAlignementModule(module.id);
  const viserEntete = (c: DefinitionChamp) =>
    alignement.etat.choisirEntete({ cleChamp: c.cle, libelleColonne: c.libelle });
  return (
    <div className="kalvor-tableau-cadre">
      <table
        className={`kalvor-tableau${alignement.actif ? ' kalvor-mode-alignement' : ''}`}
        data-testid={`liste-${module.id}`}
      >
        <thead>
          <tr>
            <th className="kalvor-col-case">
              <label className="kalvor-case-cible">
                <input
                  type="checkbox"
                  aria-label="Tout sélectionner"
                  title="Tout sélectionner"
                  checked={toutCoche}
                  onChange={props.onToutCocher}
                />
              </label>
            </th>
            {colonnes.map((c) => (
              <th
                key={c.cle}
                scope="col"
                title={
                  alignement.actif
                    ? 'Cliquer pour aligner cette colonne'
                    : 'Cliquer pour trier (double-clic pour aligner)'
                }
                style={alignement.styleCellule(LIGNE_ENTETE, c.cle, c.type)}
                className={
                  alignement.estCible(LIGNE_ENTETE, c.cle) ? 'kalvor-align-selection' : undefined
                }
                aria-sort={
                  props.tri.colonne === c.cle
                    ? props.tri.sens === 'asc'
                      ? 'ascending'
                      : 'descending'
                    : undefined
                }
                data-testid={`entete-${c.cle}`}
                onClick={() => (alignement.actif ? viserEntete(c) : props.onTrier(c.cle))}
                onDoubleClick={() => {
                  if (!alignement.actif) alignement.etat.basculer();
                  viserEntete(c);
                }}
              >
                {c.libelle}
                {props.tri.colonne === c.cle && (
                  <span className="kalvor-jeton">{jetonTri(c, props.tri.sens)}</span>
                )}
              </th>
            ))}
            <th scope="col">Actions</th>
          </tr>
        </thead>
        <tbody>
          {visibles.map((fiche, rang) => {
            const id = String(fiche.id);
            return (
              <tr
                key={id}
                data-id={id}
                className={props.selection.has(id) ? 'kalvor-ligne-cochee' : undefined}
              >
                <td className="kalvor-col-case">
                  <label className="kalvor-case-cible">
                    <input
                      type="checkbox"
                      aria-label={`Sélectionner ${referenceFiche(fiche)}`}
                      checked={props.selection.has(id)}
                      onChange={() => props.onCocher(id)}
                    />
                  </label>
                </td>
                {colonnes.map((c, i) => (
                  <td
                    key={c.cle}
                    className={
                      [
                        estChampMontant(c) || c.type === 'entier' ? 'kalvor-num' : '',
                        estJeton(c) || c.type === 'statut' ? '' : 'kalvor-cellule-texte',
                        alignement.estCible(id, c.cle) ? 'kalvor-align-selection' : '',
                      ]
                        .filter(Boolean)
                        .join(' ') || undefined
                    }
                    style={alignement.styleCellule(id, c.cle, c.type)}
                    onClick={
                      alignement.actif
                        ? () =>
                            alignement.etat.choisirCellule({
                              idLigne: id,
                              cleChamp: c.cle,
                              libelleColonne: c.libelle,
                              numeroLigne: rang + 1,
                            })
                        : undefined
                    }
                  >
                    {i === 0 && fiche.est_exemple === true && (
                      <span className="kalvor-badge kalvor-badge-gris kalvor-badge-exemple">
                        EXEMPLE
                      </span>
                    )}
                    {celluleLarge(c, fiche[c.cle], devise)}
                  </td>
                ))}
                <td className="kalvor-col-actions">
                  <button
                    type="button"
                    className="kalvor-btn kalvor-btn-compact"
                    onClick={() => props.onOuvrir(fiche)}
                  >
                    Ouvrir
                  </button>
                  {props.peutEcrire && (
                    <button
                      type="button"
                      className="kalvor-btn kalvor-btn-compact"
                      data-testid={`modifier-ligne-${module.id}`}
                      aria-label="Modifier"
                      title="Modifier"
                      onClick={() => props.onModifier(fiche)}
                    >
                      ✎
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
          <Sentinelle reste={reste} colonnes={colonnes.length + 2} cible={sentinelle} />
        </tbody>
      </table>
    </div>
  );
});
