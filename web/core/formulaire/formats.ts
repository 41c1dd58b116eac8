// The display rules the form and the list borrow from the format helpers.
// Kept behind this one file so the rest of the records UI never depends on
// where the helpers live.
import type { DefinitionChamp } from '../catalogue-types';

const EXCLUS_MONTANT = [
  'pct',
  'pourcent',
  'taux',
  'nb_',
  'nombre_',
  'quantite',
  'qte',
  'duree',
  'mois',
  'jour',
  'heure',
  'age',
  'note',
  'score',
  'km',
  'kilometr',
  'annee',
];
const INDICES_MONTANT = [
  'montant',
  'solde',
  'total',
  'verse',
  'attendu',
  'arriere',
  'avance',
  'cout',
  'prix',
  'valeur',
  'recette',
  'charge',
  'benefice',
  'marge',
  'reste',
  'acompte',
  'tarif',
  'frais',
  'cotisation',
  'offrande',
  'dime',
  'loyer',
  'salaire',
  'caution',
  'plafond',
  'contrib',
  'part_proprietaire',
  'part_conducteur',
  'part_chauffeur',
  'part_controleur',
  'penalite',
  'amende',
];

export function estChampMontant(champ: Pick<DefinitionChamp, 'cle' | 'type'>): boolean {
  if (champ.type === 'montant') return true;
  const cle = champ.cle.toLowerCase();
  if (EXCLUS_MONTANT.some((m) => cle.includes(m))) return false;
  if (['calcule', 'entier', 'decimal'].includes(champ.type)) {
    return INDICES_MONTANT.some((m) => cle.includes(m));
  }
  return false;
}

const ESPACES = /[\s\u00a0\u202f]/g;

function grouper(entier: string): string {
  return entier.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

function enNombre(valeur: unknown): number {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : 0;
  if (typeof valeur === 'string') {
    const t = valeur.replace(ESPACES, '').replace(',', '.');
    if (t === '') return 0;
    const n = Number(t);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

export function formaterMontant(valeur: unknown, devise = 'FCFA'): string {
  const n = Math.round(enNombre(valeur));
  const signe = n < 0 ? '-' : '';
  return `${signe}${grouper(String(Math.abs(n)))} ${devise}`;
}

function formatFrancais(n: number, decimales: number): string {
  const arrondi = Number(n.toFixed(decimales));
  const [ent, dec] = String(Math.abs(arrondi)).split('.');
  const signe = arrondi < 0 ? '-' : '';
  return `${signe}${grouper(ent)}${dec ? ',' + dec : ''}`;
}

/** The text shown for a field value in lists and record sheets. */
export function formaterValeurChamp(
  champ: Pick<DefinitionChamp, 'cle' | 'type'>,
  valeur: unknown,
  devise: string,
): string {
  if (estChampMontant(champ)) return formaterMontant(valeur, devise);
  const texte = valeur === null || valeur === undefined ? '' : String(valeur).trim();
  if (texte === '') return '—';
  if (champ.type === 'entier') {
    const n = Number(texte.replace(ESPACES, '').replace(',', '.'));
    if (Number.isFinite(n)) return formatFrancais(n, 0);
  }
  return texte;
}
