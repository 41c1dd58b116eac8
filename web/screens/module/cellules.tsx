// What a list table's cells show: the status badge, values that read as one
// token, the sort mark of a heading.
import type { DefinitionChamp } from '../../core';
import { estChampMontant, formaterMontant, formaterValeurChamp } from './formulaire/formats';
import { couleurBadge, libelleCourtStatut } from './badges';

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

/**
 * Codes, numbers, amounts with their currency and dates read as one token:
 * a line break inside "JOU-2026-6345" or between "22 000" and "FCFA" makes
 * another value of it. They never break; names and notes wrap as text does.
 */
export function estJeton(champ: DefinitionChamp): boolean {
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
export function TexteCellule({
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

export function celluleLarge(champ: DefinitionChamp, valeur: unknown, devise: string) {
  if (champ.type === 'statut') return valeur ? <BadgeStatut statut={String(valeur)} /> : null;
  return <TexteCellule champ={champ} valeur={valeur} devise={devise} />;
}
