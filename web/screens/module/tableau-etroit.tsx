// The narrow list table for phones: fewer columns, one actions button per row.
import { memo, useMemo } from 'react';
import type { ValeursFiche } from '../../core';
import { estChampMontant } from './formulaire/formats';
import { BadgeStatut, TexteCellule } from './cellules';
import { alignementEtroit, colonnesEtroites, enteteCourte, referenceFiche } from './colonnes';
import { Sentinelle, useTranche } from './tranche';
import type { ProprietesTableau } from './tableaux';

export const TableauEtroit = memo(function TableauEtroit(
  props: ProprietesTableau & { onActions: (fiche: ValeursFiche) => void },
) {
  const { module, devise } = props;
  const colonnes = useMemo(() => colonnesEtroites(module), [module]);
  const { visibles, reste, sentinelle } = useTranche(props.lignes);
  const montants = useMemo(() => colonnes.filter((c) => estChampMontant(c)), [colonnes]);
  const totaux = useMemo(
    () =>
      montants.map((c) => {
        const somme = props.lignes.reduce((t, f) => t + (Number(f[c.cle]) || 0), 0);
        return Math.round(somme * 100) / 100;
      }),
    [props.lignes, montants],
  );
  const toutCoche =
    props.lignes.length > 0 && props.lignes.every((f) => props.selection.has(String(f.id)));
  return (
    <div className="kalvor-tableau-cadre">
      <table
        className="kalvor-tableau kalvor-tableau-etroit"
        data-testid={`liste-${module.id}`}
        data-mobile-table="1"
      >
        <thead>
          <tr>
            <th className="kalvor-col-case">
              <label className="kalvor-case-cible">
                <input
                  type="checkbox"
                  aria-label="Tout sélectionner"
                  checked={toutCoche}
                  onChange={props.onToutCocher}
                />
              </label>
            </th>
            {colonnes.map((c) => (
              <th
                key={c.cle}
                scope="col"
                style={{ textAlign: alignementEtroit(c) }}
                data-testid={`entete-${c.cle}`}
                onClick={() => props.onTrier(c.cle)}
              >
                {enteteCourte(c)}
                {props.tri.colonne === c.cle ? (props.tri.sens === 'asc' ? ' ▲' : ' ▼') : ''}
              </th>
            ))}
            <th scope="col" aria-label="Actions">
              ⋮
            </th>
          </tr>
        </thead>
        <tbody>
          {visibles.map((fiche) => {
            const id = String(fiche.id);
            const reference = referenceFiche(fiche);
            return (
              <tr key={id} data-id={id}>
                <td className="kalvor-col-case">
                  <label className="kalvor-case-cible">
                    <input
                      type="checkbox"
                      aria-label={`Sélectionner ${reference}`}
                      checked={props.selection.has(id)}
                      onChange={() => props.onCocher(id)}
                    />
                  </label>
                </td>
                {colonnes.map((c, i) => (
                  <td
                    key={c.cle}
                    className={c.type === 'date' ? 'kalvor-cellule-date' : undefined}
                    style={{ textAlign: alignementEtroit(c) }}
                    data-libelle={i > 0 ? enteteCourte(c) : undefined}
                    onClick={() => props.onOuvrir(fiche)}
                  >
                    {c.type === 'statut' ? (
                      fiche[c.cle] ? (
                        <BadgeStatut statut={String(fiche[c.cle])} court />
                      ) : null
                    ) : (
                      <TexteCellule champ={c} valeur={fiche[c.cle]} devise={devise} vide="—" />
                    )}
                    {i === 0 && fiche.est_exemple === true && (
                      <span className="kalvor-tag-exemple" title="Exemple pré-rempli">
                        EX
                      </span>
                    )}
                  </td>
                ))}
                <td className="kalvor-col-actions">
                  <button
                    type="button"
                    className="kalvor-btn kalvor-btn-compact"
                    data-testid={`btn-actions-ligne-${module.id}`}
                    aria-label={`Actions pour ${reference}`}
                    onClick={() => props.onActions(fiche)}
                  >
                    ⋮
                  </button>
                </td>
              </tr>
            );
          })}
          <Sentinelle reste={reste} colonnes={colonnes.length + 2} cible={sentinelle} />
        </tbody>
        {montants.length > 0 && (
          <tfoot>
            <tr data-testid={`ligne-totaux-${module.id}`}>
              <td />
              {colonnes.map((c, i) => {
                const k = montants.indexOf(c);
                return (
                  <td
                    key={c.cle}
                    style={{ textAlign: alignementEtroit(c) }}
                    data-libelle={i > 0 && k >= 0 ? enteteCourte(c) : undefined}
                  >
                    {i === 0 ? (
                      `Total (${props.lignes.length})`
                    ) : k >= 0 ? (
                      <TexteCellule champ={c} valeur={totaux[k]} devise={devise} />
                    ) : (
                      ''
                    )}
                  </td>
                );
              })}
              <td />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
});
