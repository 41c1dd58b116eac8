// Form state rules: defaults of a new record, computed fields, number entry,
// validation and the new-record draft kept in local storage.
import type { DefinitionChamp, DefinitionModule, ValeursFiche } from '../../../core';
import { verifierDateComplete } from './date';
import {
  analyserSaisieNombre,
  formaterNombreSaisie,
  nettoyerTexteNombre,
  type LectureSaisieNombre,
} from '../../../format';

export type ValeursFormulaire = Record<string, unknown>;

/**
 * One keystroke in a number box: spaces go, the first comma becomes a point,
 * then only digits and minus signs stay. "12,5" therefore stores 125: the
 * integer fields never hold decimals.
 */
export function nettoyerSaisieNombre(texte: string): string {
  return nettoyerTexteNombre(texte).replace(/[^0-9-]/g, '');
}

/** Examples of the messages: an amount for amounts, a small count for the rest. */
const EXEMPLE_MONTANT = 75000;
const EXEMPLE_ENTIER = 12;

/** What a number box of the form reads: whole numbers only, at most 15 digits. */
export function lireSaisieNombre(texte: string, champ?: DefinitionChamp): LectureSaisieNombre {
  const exemple = champ && champ.type !== 'montant' ? EXEMPLE_ENTIER : EXEMPLE_MONTANT;
  return analyserSaisieNombre(texte, false, exemple);
}

/** What a number box shows: the raw text while focused, grouped digits otherwise. */
export function afficherNombre(valeur: unknown, aLeFocus: boolean): string {
  // A text the box refused stays as typed: grouping it would show a number
  // the user never wrote (40 digits read as a rounded double).
  if (typeof valeur === 'string' && lireSaisieNombre(valeur).etat !== 'ok') return valeur;
  return formaterNombreSaisie(valeur, 'entier', aLeFocus);
}

export function valeurParDefaut(champ: DefinitionChamp, aujourdhui: () => string): unknown {
  if (champ.auto) return champ.auto();
  if (champ.type === 'date') return aujourdhui();
  if ((champ.type === 'select' || champ.type === 'statut') && champ.options?.length) {
    return champ.defaut !== undefined && champ.options.includes(champ.defaut)
      ? champ.defaut
      : champ.options[0];
  }
  return '';
}

function estVide(valeur: unknown): boolean {
  return valeur === undefined || valeur === null || String(valeur).trim() === '';
}

/** Opening values of a new record: the draft where it holds something, defaults elsewhere. */
export function valeursNouvelleFiche(
  module: DefinitionModule,
  brouillon: ValeursFormulaire | null,
  aujourdhui: () => string,
): ValeursFormulaire {
  const valeurs: ValeursFormulaire = {};
  for (const champ of module.champs) {
    const depuisBrouillon = brouillon?.[champ.cle];
    valeurs[champ.cle] = estVide(depuisBrouillon)
      ? valeurParDefaut(champ, aujourdhui)
      : depuisBrouillon;
  }
  return valeurs;
}

export function valeursEdition(module: DefinitionModule, fiche: ValeursFiche): ValeursFormulaire {
  const valeurs: ValeursFormulaire = { id: fiche.id };
  for (const champ of module.champs) valeurs[champ.cle] = fiche[champ.cle] ?? '';
  return valeurs;
}

export function valeursCalculees(
  module: DefinitionModule,
  valeurs: ValeursFormulaire,
): ValeursFormulaire {
  const resultat = { ...valeurs };
  for (const champ of module.champs) {
    if (champ.type === 'calcule' && champ.calcule) resultat[champ.cle] = champ.calcule(valeurs);
  }
  return resultat;
}

/** A required field the record's other values do not excuse from being filled. */
export function champRequis(champ: DefinitionChamp, valeurs: ValeursFormulaire): boolean {
  return champ.obligatoire === true && champ.facultatifSi?.(valeurs) !== true;
}

/** One French message per faulty field, in field order; empty when the record can be saved. */
export function validerFiche(
  module: DefinitionModule,
  valeurs: ValeursFormulaire,
): Record<string, string> {
  const erreurs: Record<string, string> = {};
  for (const champ of module.champs) {
    const valeur = valeurs[champ.cle];
    if (champRequis(champ, valeurs) && estVide(valeur)) {
      erreurs[champ.cle] = `Le champ « ${champ.libelle} » est obligatoire.`;
      continue;
    }
    if (champ.type === 'date' && !estVide(valeur)) {
      const verif = verifierDateComplete(String(valeur));
      if (!verif.ok) {
        erreurs[champ.cle] = verif.message;
        continue;
      }
    }
    if ((champ.type === 'entier' || champ.type === 'montant') && !estVide(valeur)) {
      // A box whose text is no number keeps that text: it must not be saved.
      const lecture = typeof valeur === 'string' ? lireSaisieNombre(valeur, champ) : null;
      if (lecture && lecture.etat !== 'ok') {
        erreurs[champ.cle] = `Le champ « ${champ.libelle} » : ${lecture.message}`;
        continue;
      }
      if (Number(valeur) < 0) {
        erreurs[champ.cle] = `Le champ « ${champ.libelle} » ne peut pas être négatif.`;
      }
    }
  }
  return erreurs;
}

export function cleBrouillon(moduleId: string, modeFormation: boolean): string {
  return `kalvor-draft-${moduleId}-${modeFormation ? 'form' : 'op'}`;
}

/** An unreadable or foreign draft counts as none. */
export function lireBrouillon(cle: string): ValeursFormulaire | null {
  try {
    const texte = window.localStorage.getItem(cle);
    if (!texte) return null;
    const objet: unknown = JSON.parse(texte);
    if (!objet || typeof objet !== 'object' || Array.isArray(objet)) return null;
    return objet as ValeursFormulaire;
  } catch {
    return null;
  }
}

export function ecrireBrouillon(
  cle: string,
  module: DefinitionModule,
  valeurs: ValeursFormulaire,
): void {
  const sansCalcules: ValeursFormulaire = {};
  for (const champ of module.champs) {
    if (champ.type !== 'calcule') sansCalcules[champ.cle] = valeurs[champ.cle];
  }
  try {
    window.localStorage.setItem(cle, JSON.stringify(sansCalcules));
  } catch {
    // A full or blocked storage must not stop typing.
  }
}

export function effacerBrouillon(cle: string): void {
  try {
    window.localStorage.removeItem(cle);
  } catch {
    // Same as above: storage is best effort.
  }
}
