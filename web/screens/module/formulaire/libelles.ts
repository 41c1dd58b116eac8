// Labels, placeholders and hints of the form, all derived from the catalogue
// so that no module needs texts of its own.
import type { DefinitionChamp } from '../../../core';
import { estChampMontant } from './formats';

type ChampTexte = Pick<DefinitionChamp, 'cle' | 'libelle' | 'type'>;

export const EXEMPLE_TELEPHONE = '+242 06 123 45 67';
const DEVISES_SANS_AIDE = ['fcfa', 'xaf', 'xof', 'cdf', 'auto'];

export function estCleTelephone(cle: string): boolean {
  const c = cle.toLowerCase();
  return c.includes('telephone') || c.includes('tel') || c.includes('whatsapp');
}

function libelleSansDevise(champ: ChampTexte): string {
  return champ.libelle.replace(/Quantité /g, 'Qté ');
}

export function libelleCourt(champ: ChampTexte, devise: string): string {
  const base = libelleSansDevise(champ);
  return estChampMontant(champ) ? `${base} (${devise})` : base;
}

export function placeholderChamp(champ: ChampTexte): string {
  if (champ.type === 'date') return 'JJ/MM/AAAA';
  if (estChampMontant(champ)) return 'Ex. 25 000';
  if (champ.type === 'entier') return 'Ex. 1';
  if (estCleTelephone(champ.cle)) return `Ex. ${EXEMPLE_TELEPHONE}`;
  if (champ.type === 'textarea') return 'Précisions ou notes (facultatif)';
  return `Saisir ${libelleSansDevise(champ).toLowerCase()}`;
}

export function aideChamp(champ: ChampTexte): string {
  const entreCrochets = /\(([^)]*)\)/.exec(champ.libelle)?.[1]?.trim();
  if (entreCrochets && !DEVISES_SANS_AIDE.includes(entreCrochets.toLowerCase())) {
    return entreCrochets.charAt(0).toUpperCase() + entreCrochets.slice(1);
  }
  if (estChampMontant(champ)) return 'Chiffres uniquement (espaces auto)';
  if (champ.type === 'calcule') return 'Calcul automatique en temps réel';
  if (champ.type === 'select' || champ.type === 'statut') return 'Choisir une option';
  if (champ.type === 'textarea') return 'Notes facultatives';
  return `Renseigner : ${libelleSansDevise(champ).toLowerCase()}`;
}

export function infobulleChamp(champ: ChampTexte): string {
  return `${champ.libelle} — ${aideChamp(champ)}`;
}
