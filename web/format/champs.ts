// How one field value reads in lists, record sheets and documents, and the name-based
// tests that tell amounts, distances and percentages apart.

import { formaterMontant, formaterNombreFr, nettoyerTexteNombre, versNombre } from './nombres';

/** The part of a catalogue field definition these rules look at. */
export interface ChampFormat {
  cle: string;
  type: string;
  libelle?: string;
}

const FRAGMENTS_NON_MONTANT = [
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

const FRAGMENTS_MONTANT = [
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

const TYPES_NUMERIQUES_CALCULES = ['calcule', 'entier', 'decimal'];

function contientUn(texte: string, fragments: readonly string[]): boolean {
  return fragments.some((fragment) => texte.includes(fragment));
}

/** A whole word: letters and digits on neither side (underscores separate words in keys). */
function contientMot(texte: string, mot: string): boolean {
  return new RegExp(`(^|[^\\p{L}\\p{N}])${mot}($|[^\\p{L}\\p{N}])`, 'u').test(texte);
}

function cleMinuscule(champ: ChampFormat): string {
  return String(champ?.cle ?? '').toLowerCase();
}

function libelleMinuscule(champ: ChampFormat): string {
  return String(champ?.libelle ?? '').toLowerCase();
}

/** True for fields whose value is money, shown rounded with the currency. */
export function estChampMontant(champ: ChampFormat): boolean {
  const type = champ?.type;
  if (type === 'montant') return true;
  const cle = cleMinuscule(champ);
  if (contientUn(cle, FRAGMENTS_NON_MONTANT)) return false;
  if (TYPES_NUMERIQUES_CALCULES.includes(type)) return contientUn(cle, FRAGMENTS_MONTANT);
  return false;
}

/** True for mileage-like fields, shown as whole kilometres. */
export function estChampDistance(champ: ChampFormat): boolean {
  const cle = cleMinuscule(champ);
  const ensemble = `${cle} ${libelleMinuscule(champ)}`;
  const parleDeKm = ensemble.includes('kilometr') || contientMot(ensemble, 'km');
  return parleDeKm && !contientUn(cle, ['tarif', 'prix', 'cout', 'montant']);
}

/** True for rate-like fields, shown with a trailing " %". */
export function estChampPourcentage(champ: ChampFormat): boolean {
  const cle = cleMinuscule(champ);
  const libelle = libelleMinuscule(champ).trim();
  const ensemble = `${cle} ${libelle}`;
  const textes = [cle, libelle, ensemble];
  const parleDePourcent =
    ensemble.includes('_pct') ||
    contientMot(ensemble, 'pct') ||
    ensemble.includes('pourcent') ||
    textes.some((t) => t.startsWith('%') || t.endsWith('(%)') || t.endsWith('()'));
  return parleDePourcent && !cle.includes('montant');
}

function estVide(valeur: unknown): boolean {
  return valeur === null || valeur === undefined || String(valeur).trim() === '';
}

/** The text of a field value in lists, record sheets, summaries and documents. */
export function formaterValeurChamp(
  champ: ChampFormat,
  valeur: unknown,
  devise: string = 'FCFA',
): string {
  const type = champ?.type;
  if (estChampMontant(champ)) {
    const texte = typeof valeur === 'number' ? valeur : nettoyerTexteNombre(String(valeur ?? ''));
    return formaterMontant(texte, devise);
  }
  if (estVide(valeur)) return '—';
  const nombre = versNombre(valeur);
  if (nombre !== null) {
    if (estChampDistance(champ)) return `${formaterNombreFr(nombre, 0)} km`;
    if ((type === 'decimal' || type === 'entier') && estChampPourcentage(champ)) {
      return `${formaterNombreFr(nombre, 2)} %`;
    }
    if (type === 'entier') return formaterNombreFr(nombre, 0);
    if (type === 'decimal') return formaterNombreFr(nombre, 2);
  }
  const texte = typeof valeur === 'object' ? '' : String(valeur).trim();
  return texte === '' ? '—' : texte;
}
