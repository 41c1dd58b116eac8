// Owner-creation draft and the identity built from its answers. The PIN is
// never part of the draft: it would otherwise rest in clear in the browser.
import type { Structure } from '../types';
import { PAYS, type Pays } from '../format';

export const CLE_BROUILLON_ASSISTANT = 'kalvor-assistant-draft-v1';
export const PAYS_DEFAUT_ASSISTANT = 'CG';

export interface BrouillonAssistant {
  etape: 1 | 2;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export const BROUILLON_DEFAUT: Readonly<BrouillonAssistant> = Object.freeze({
  etape: 1,
  identifiant: 'proprietaire',
  nomOrganisme: '',
  paysCode: PAYS_DEFAUT_ASSISTANT,
  villeSignature: 'Brazzaville',
  signataireNom: '',
  signataireFonction: 'Le Directeur',
});

const CHAMPS_TEXTE = [
  'identifiant',
  'nomOrganisme',
  'paysCode',
  'villeSignature',
  'signataireNom',
  'signataireFonction',
] as const;

/** Reads a stored draft: each member is taken only with the right type; anything else is dropped. */
export function lireBrouillon(texte: string | null): BrouillonAssistant {
  const brouillon: BrouillonAssistant = { ...BROUILLON_DEFAUT };
  if (!texte) return brouillon;
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return brouillon;
  }
  if (!brut || typeof brut !== 'object' || Array.isArray(brut)) return brouillon;
  const o = brut as Record<string, unknown>;
  if (typeof o.etape === 'number') brouillon.etape = o.etape === 2 ? 2 : 1;
  for (const champ of CHAMPS_TEXTE) {
    if (typeof o[champ] === 'string') brouillon[champ] = o[champ];
  }
  return brouillon;
}

export function ecrireBrouillon(b: BrouillonAssistant): string {
  return JSON.stringify(b);
}

/** A refusal of the wizard, with the field it is shown under. */
export interface RefusAssistant {
  champ: 'identifiant' | 'pin' | 'confirmationPin';
  message: string;
}

/**
 * The first refusal in the screen's order, or null. The PIN is typed twice:
 * a typo in a hidden field would otherwise lock the club away.
 */
export function verifierAssistant(
  identifiant: string,
  pin: string,
  confirmation: string,
): RefusAssistant | null {
  if (!identifiant.trim())
    return { champ: 'identifiant', message: "L'identifiant Propriétaire est obligatoire." };
  if (!/^\d{6}$/.test(pin))
    return { champ: 'pin', message: 'Le code PIN doit comporter exactement 6 chiffres.' };
  if (confirmation !== pin)
    return {
      champ: 'confirmationPin',
      message: 'Les deux saisies du code PIN ne correspondent pas.',
    };
  return null;
}

export function paysAssistant(code: string): Pays {
  return PAYS.find((p) => p.code === code) ?? PAYS.find((p) => p.code === PAYS_DEFAUT_ASSISTANT)!;
}

export function libelleOptionPays(p: Pays): string {
  return `${p.nom} (${p.indicatif} — ${p.deviseAffichee})`;
}

/** The club identity the wizard stores; every member of Structure is set. */
export function structureDepuisAssistant(b: BrouillonAssistant): Structure {
  const pays = paysAssistant(b.paysCode);
  return {
    nomOrganisme: b.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    paysCode: pays.code,
    devise: pays.deviseAffichee,
    mentionsDroite: `${pays.nom}\nDevise : ${pays.deviseAffichee} (${pays.devise})`,
    villeSignature: b.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: b.signataireNom.trim(),
    signataireFonction: b.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}
