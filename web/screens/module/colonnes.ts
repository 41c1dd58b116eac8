// Columns of the list: the phone table keeps three, with short headings, and a
// record's reference names it in menus and confirmations.
import type { DefinitionChamp, DefinitionModule, ValeursFiche } from '../../core';
import { estChampMontant } from './formulaire/formats';

const COLONNES_TABLEAU_LARGE = 6;

function champ(module: DefinitionModule, cle: string): DefinitionChamp | undefined {
  return module.champs.find((c) => c.cle === cle);
}

export function colonnesLarges(module: DefinitionModule): DefinitionChamp[] {
  return module.colonnes
    .slice(0, COLONNES_TABLEAU_LARGE)
    .map((cle) => champ(module, cle))
    .filter((c): c is DefinitionChamp => Boolean(c));
}

export function colonnesEtroites(module: DefinitionModule): DefinitionChamp[] {
  const liste = colonnesLarges(module);
  if (liste.length === 0) return [];
  const statut = liste.find((c) => c.type === 'statut');
  const autres = liste.filter((c) => c !== statut);
  const voulues = statut ? 2 : 3;
  const choisies = autres.slice(0, voulues);
  const montant = autres.slice(1).find((c) => estChampMontant(c) && !choisies.includes(c));
  if (montant) {
    if (choisies.length <= 1) choisies.push(montant);
    else choisies[choisies.length - 1] = montant;
  }
  if (statut) choisies.push(statut);
  return choisies;
}

const LONGUEUR_MAX_ENTETE = 12;
const LONGUEUR_MIN_PREMIER_MOT = 3;

export function enteteCourte(champ: DefinitionChamp): string {
  if (champ.type === 'statut') return 'Statut';
  const libelle = champ.libelle;
  if (/^(N°|Numéro|Référence|Réf\.)/.test(libelle)) return 'Réf.';
  if (libelle.startsWith('Date')) return 'Date';
  if (libelle.startsWith('Catégorie')) return 'Cat.';
  const sansCrochets = libelle
    .replace(/\([^)]*\)/g, '')
    .replace(/\s+/g, ' ')
    .trim();
  if (sansCrochets.length <= LONGUEUR_MAX_ENTETE) return sansCrochets;
  const premier = sansCrochets.split(' ')[0];
  if (premier.length >= LONGUEUR_MIN_PREMIER_MOT && premier.length <= LONGUEUR_MAX_ENTETE) {
    return premier;
  }
  return libelle;
}

export function alignementEtroit(champ: DefinitionChamp): 'left' | 'right' | 'center' {
  if (estChampMontant(champ) || champ.type === 'entier') return 'right';
  if (champ.type === 'date' || champ.type === 'statut') return 'center';
  return 'left';
}

/** The record's reference: its first non-empty number, reference or code member, else its id. */
export function referenceFiche(fiche: ValeursFiche): string {
  for (const [cle, valeur] of Object.entries(fiche)) {
    if (!/^(numero|reference|code)/.test(cle)) continue;
    if (valeur !== undefined && valeur !== null && String(valeur).trim() !== '') {
      return String(valeur);
    }
  }
  return String(fiche.id ?? '');
}
