// What the settings screen does with the organisation identity, apart from
// drawing it: reading the stored value, the country switch, saving with its
// journal entry, and the display sliders' labels.
import { ajouterJournal, ecrireStructure, type BaseKalvor } from '../../core';
import { paysParCode, type Pays } from '../../format';
import { fusionnerStructure, type Structure } from '../../types';
import { texteErreur } from '../../commun';

export const MESSAGE_IDENTITE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';
export const MESSAGE_NOM_OBLIGATOIRE =
  "Indiquez le nom de l'entreprise : il figure en tête de chaque document.";
export const MESSAGE_VISUEL_IMPORTE = 'Visuel importé et activé pour vos documents A4.';
export const MESSAGE_RETOUR_MANUSCRIT =
  'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';

/** The identity in use from a stored value: anything but an object gives the defaults. */
export function identiteDepuisStockage(stockee: unknown): Structure {
  return fusionnerStructure(stockee);
}

/** The country shown for an identity; an unknown code shows the Republic of Congo. */
export function paysIdentite(structure: Pick<Structure, 'paysCode'>): Pays {
  return paysParCode(structure.paysCode);
}

/** The right-hand header lines for a country: its name, then its currency line. */
export function mentionsPays(pays: Pays): string {
  return `${pays.nom}\nDevise : ${pays.deviseAffichee} (${pays.devise})`;
}

/** Choosing a country sets its code and currency and rewrites the right-hand header. */
export function changerPays(structure: Structure, code: string): Structure {
  const pays = paysParCode(code);
  return {
    ...structure,
    paysCode: pays.code,
    devise: pays.deviseAffichee,
    mentionsDroite: mentionsPays(pays),
  };
}

/**
 * Whether two identities hold the same value in every member; lists (the
 * levels) are compared by content, as every read of the identity copies them.
 */
export function memeIdentite(a: Structure, b: Structure): boolean {
  const membres = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const m of membres) {
    const x: unknown = (a as Record<string, unknown>)[m];
    const y: unknown = (b as Record<string, unknown>)[m];
    if (x === y) continue;
    const listes = typeof x === 'object' && typeof y === 'object' && x !== null && y !== null;
    if (!listes || JSON.stringify(x) !== JSON.stringify(y)) return false;
  }
  return true;
}

/** "Retour au manuscrit": the imported signature and stamp stay stored but are no longer placed. */
export function retourAuManuscrit(structure: Structure): Structure {
  return { ...structure, apposerSignature: false, apposerCachet: false };
}

export interface OptionsEnregistrementIdentite {
  utilisateur?: string;
  base?: BaseKalvor;
}

/**
 * Stores the identity and journals "MAJ_PARAMETRES"; team sharing sees the
 * change through its watch of the store and pushes it. A store failure is
 * returned as the message, nothing raised.
 */
export async function enregistrerIdentite(
  structure: Structure,
  message: string = MESSAGE_IDENTITE_ENREGISTREE,
  options: OptionsEnregistrementIdentite = {},
): Promise<{ ok: boolean; message: string }> {
  const base = options.base;
  // Every document is headed by this name: a blank one is not stored.
  if (typeof structure.nomOrganisme !== 'string' || structure.nomOrganisme.trim() === '') {
    return { ok: false, message: MESSAGE_NOM_OBLIGATOIRE };
  }
  try {
    await ecrireStructure(structure, base);
    await ajouterJournal(
      options.utilisateur || 'proprietaire',
      'MAJ_PARAMETRES',
      'structure',
      structure.nomOrganisme,
      base,
    );
  } catch (erreur) {
    const texte = texteErreur(erreur);
    return { ok: false, message: `Enregistrement de l'identité impossible : ${texte}.` };
  }
  return { ok: true, message };
}

/** A slider's label: the value followed by "dp" on phone-like screens, "px" otherwise. */
export function libelleReglage(valeur: number, telephone: boolean): string {
  return `${valeur} ${telephone ? 'dp' : 'px'}`;
}
