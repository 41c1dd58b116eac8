// The amount in words printed on financial record sheets ("Arrêté le présent document
// à la somme de : …"), following the French rules for vingt, cent, mille and million.

import { arrondirMontant } from './nombres';

const UNITES = [
  'zéro',
  'un',
  'deux',
  'trois',
  'quatre',
  'cinq',
  'six',
  'sept',
  'huit',
  'neuf',
  'dix',
  'onze',
  'douze',
  'treize',
  'quatorze',
  'quinze',
  'seize',
  'dix-sept',
  'dix-huit',
  'dix-neuf',
];

// Index = tens digit; the seventies and nineties are built on 60 and 80.
const DIZAINES = [
  '',
  'dix',
  'vingt',
  'trente',
  'quarante',
  'cinquante',
  'soixante',
  'soixante',
  'quatre-vingt',
  'quatre-vingt',
];

const MILLIARD = 1_000_000_000n;
const MILLION = 1_000_000n;
const MILLE = 1_000n;

/** Words for 0 < k < 100. */
function motsDeuxChiffres(k: number, accord: boolean): string {
  if (k < 20) return UNITES[k];
  const d = Math.floor(k / 10);
  const e = k % 10;
  if (d === 7 || d === 9) {
    if (k === 71) return 'soixante et onze';
    return `${DIZAINES[d]}-${UNITES[10 + e]}`;
  }
  if (d === 8) {
    if (e === 0) return accord ? 'quatre-vingts' : 'quatre-vingt';
    return `quatre-vingt-${UNITES[e]}`;
  }
  if (e === 0) return DIZAINES[d];
  if (e === 1) return `${DIZAINES[d]} et un`;
  return `${DIZAINES[d]}-${UNITES[e]}`;
}

/** Words for 0 < g < 1000; `accord` is false only before "mille", which never agrees. */
function motsGroupe(g: number, accord: boolean): string {
  if (g < 100) return motsDeuxChiffres(g, accord);
  const h = Math.floor(g / 100);
  const r = g % 100;
  const centaines = h === 1 ? 'cent' : `${UNITES[h]} cent${r === 0 && accord ? 's' : ''}`;
  return r > 0 ? `${centaines} ${motsDeuxChiffres(r, accord)}` : centaines;
}

/**
 * Words for a > 0. A billions count above 999 is itself written in full
 * ("mille milliards"), which keeps very large amounts readable and correct French.
 */
function motsEntier(a: bigint): string {
  const milliards = a / MILLIARD;
  const millions = Number((a / MILLION) % MILLE);
  const milliers = Number((a / MILLE) % MILLE);
  const unites = Number(a % MILLE);
  const parties: string[] = [];
  if (milliards > 0n) {
    const mots = milliards < MILLE ? motsGroupe(Number(milliards), true) : motsEntier(milliards);
    parties.push(`${mots} milliard${milliards > 1n ? 's' : ''}`);
  }
  if (millions > 0) parties.push(`${motsGroupe(millions, true)} million${millions > 1 ? 's' : ''}`);
  if (milliers === 1) parties.push('mille');
  else if (milliers > 0) parties.push(`${motsGroupe(milliers, false)} mille`);
  if (unites > 0) parties.push(motsGroupe(unites, true));
  return parties.join(' ');
}

/** Singular and plural currency words for a currency code or symbol. */
export function motsDevise(devise: unknown): { singulier: string; pluriel: string } {
  const code = typeof devise === 'string' ? devise.trim().toUpperCase() : '';
  if (code === 'CDF') return { singulier: 'franc congolais', pluriel: 'francs congolais' };
  if (code === 'EUR' || code === '€') return { singulier: 'euro', pluriel: 'euros' };
  if (code === 'USD' || code === '$') {
    return { singulier: 'dollar américain', pluriel: 'dollars américains' };
  }
  return { singulier: 'franc CFA', pluriel: 'francs CFA' };
}

/** "Soixante-quinze mille francs CFA" for 75000; anything not numeric counts 0. */
export function montantEnLettres(valeur: unknown, devise: string = 'FCFA'): string {
  const n = arrondirMontant(valeur);
  const a = BigInt(Math.abs(n));
  const mots = a === 0n ? 'zéro' : motsEntier(a);
  const { singulier, pluriel } = motsDevise(devise);
  const texte = `${n < 0 ? 'moins ' : ''}${mots} ${a > 1n ? pluriel : singulier}`;
  return texte.charAt(0).toUpperCase() + texte.slice(1);
}
