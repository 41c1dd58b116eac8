// The two list tables. Only a slice of the rows is rendered and it grows as
// the user scrolls near its end, so 10 000 records never mean 10 000 DOM rows.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { DefinitionChamp, DefinitionModule, SensTri, ValeursFiche } from '../../core';
import { estChampMontant, formaterMontant, formaterValeurChamp } from './formulaire/formats';
import { couleurBadge, libelleCourtStatut } from './badges';
import {
  alignementEtroit,
  colonnesEtroites,
  colonnesLarges,
  enteteCourte,
  referenceFiche,
} from './colonnes';
import { LIGNE_ENTETE, useAlignementModule } from './emplacements';

export const LIGNES_INITIALES = 40;
const LIGNES_PAR_AJOUT = 120;

function useTranche(lignes: readonly ValeursFiche[]) {
  // New rows (a keystroke, a sort) start again from the first slice, decided
  // during render so that no second render is needed.
  const [etat, setEtat] = useState({ lignes, limite: LIGNES_INITIALES });
  const limite = etat.lignes === lignes ? etat.limite : LIGNES_INITIALES;
  const setLimite = useCallback(
    (f: (l: number) => number) =>
      setEtat((e) => ({ lignes, limite: f(e.lignes === lignes ? e.limite : LIGNES_INITIALES) })),
    [lignes],
  );
  const sentinelle = useRef<HTMLTableRowElement>(null);
  useEffect(() => {
    const cible = sentinelle.current;
    if (!cible || typeof IntersectionObserver === 'undefined') return;
    const observateur = new IntersectionObserver(
      (entrees) => {
        if (entrees.some((e) => e.isIntersecting)) setLimite((l) => l + LIGNES_PAR_AJOUT);
      },
      { rootMargin: '600px' },
    );
    observateur.observe(cible);
    return () => observateur.disconnect();
  }, [limite, lignes, setLimite]);
  return {
    visibles: lignes.slice(0, limite),
    reste: Math.max(0, lignes.length - limite),
    sentinelle,
  };
}

export function BadgeStatut({ statut, court }: { statut: string; court?: boolean }) {
  const couleur = couleurBadge(statut);
  return (
    <span
      className={couleur ? `kalvor-badge kalvor-badge-${couleur}` : 'kalvor-badge'}
      title={court ? statut : undefined}
      data-couleur={couleur ?? ''}
    >
      {court ? libelleCourtStatut(statut) : statut}
    </span>
  );
}

interface ProprietesTableau {
  module: DefinitionModule;
  lignes: readonly ValeursFiche[];
  devise: string;
  selection: ReadonlySet<string>;
  tri: { colonne: string; sens: SensTri };
  peutEcrire: boolean;
  onTrier: (cle: string) => void;
  onCocher: (id: string) => void;
  onToutCocher: () => void;
  onOuvrir: (fiche: ValeursFiche) => void;
  onModifier: (fiche: ValeursFiche) => void;
}

/**
 * Codes, numbers, amounts with their currency and dates read as one token:
 * a line break inside "JOU-2026-6345" or between "22 000" and "FCFA" makes
 * another value of it. They never break; names and notes wrap as text does.
 */
function estJeton(champ: DefinitionChamp): boolean {
  return (
    estChampMontant(champ) ||
    champ.type === 'entier' ||
    champ.type === 'date' ||
    champ.type === 'calcule' ||
    champ.cle.startsWith('code_') ||
    Boolean(champ.auto)
  );
}

/** The sort mark after a heading: numbers and dates sort by value, not by letter. */
export function jetonTri(champ: DefinitionChamp, sens: 'asc' | 'desc'): string {
  const parValeur =
    estChampMontant(champ) ||
    champ.type === 'entier' ||
    champ.type === 'date' ||
    champ.type === 'calcule';
  if (parValeur) return sens === 'asc' ? '\u00a0[0-9]' : '\u00a0[9-0]';
  return sens === 'asc' ? '\u00a0[A-Z]' : '\u00a0[Z-A]';
}

/** The one formatter of list cells, wide and narrow tables alike. */
function TexteCellule({
  champ,
  valeur,
  devise,
  vide = '',
}: {
  champ: DefinitionChamp;
  valeur: unknown;
  devise: string;
  vide?: string;
}) {
  const texte = estChampMontant(champ)
    ? formaterMontant(valeur, devise)
    : formaterValeurChamp(champ, valeur, devise);
  if (texte === '—') return <>{vide}</>;
  return estJeton(champ) ? <span className="kalvor-jeton">{texte}</span> : <>{texte}</>;
}

function celluleLarge(champ: DefinitionChamp, valeur: unknown, devise: string) {
  if (champ.type === 'statut') return valeur ? <BadgeStatut statut={String(valeur)} /> : null;
  return <TexteCellule champ={champ} valeur={valeur} devise={devise} />;
}

function Sentinelle({
  reste,
  colonnes,
  cible,
}: {
  reste: number;
  colonnes: number;
  cible: RefObject<HTMLTableRowElement>;
}) {
  if (reste === 0) return null;
  return (
    <tr ref={cible} className="kalvor-ligne-suite">
      <td colSpan={colonnes}>{reste} ligne(s) de plus…</td>
    </tr>
  );
}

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
