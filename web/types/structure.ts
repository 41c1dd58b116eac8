// Organisation identity that heads every document. The identity in use is
// always the defaults overlaid with whatever was stored or received.

export interface Structure {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  logoDataUrl?: string;
  apposerSignature: boolean;
  signatureDataUrl?: string;
  apposerCachet: boolean;
  cachetDataUrl?: string;
  [autre: string]: unknown;
}

export const STRUCTURE_DEFAUT: Readonly<Structure> = Object.freeze({
  nomOrganisme: 'Mon Entreprise',
  niveaux: [],
  paysCode: 'CG',
  devise: 'FCFA',
  mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
  villeSignature: 'Brazzaville',
  signataireTitre: '',
  signataireNom: '',
  signataireFonction: 'Le Responsable',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
});

/** Overlays a stored value on the defaults; members of the wrong type keep the default. */
export function fusionnerStructure(stockee: unknown): Structure {
  const resultat: Structure = { ...STRUCTURE_DEFAUT, niveaux: [] };
  if (!stockee || typeof stockee !== 'object' || Array.isArray(stockee)) return resultat;
  for (const [cle, valeur] of Object.entries(stockee as Record<string, unknown>)) {
    const defaut = (STRUCTURE_DEFAUT as Record<string, unknown>)[cle];
    if (defaut === undefined) {
      resultat[cle] = valeur;
    } else if (Array.isArray(defaut)) {
      if (Array.isArray(valeur)) resultat[cle] = valeur.filter((v) => typeof v === 'string');
    } else if (typeof valeur === typeof defaut) {
      resultat[cle] = valeur;
    }
  }
  return resultat;
}
