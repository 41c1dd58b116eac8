// The organisation lines that head every document, shared by the three renderers.
import type { OptionsDocument } from './types';

function lignes(valeur: unknown): string[] {
  const brutes = Array.isArray(valeur)
    ? valeur.filter((v): v is string => typeof v === 'string')
    : typeof valeur === 'string'
      ? valeur.split(/\r?\n/)
      : [];
  return brutes.map((l) => l.trim()).filter((l) => l !== '');
}

export interface LignesIdentite {
  /** Organisation name then its extra levels. */
  gauche: string[];
  /** Right-hand mentions, reference and date lines (empty lines dropped). */
  droite: string[];
  /** The logo data URL when it is switched on and present. */
  logo?: string;
}

export function lignesIdentite(doc: OptionsDocument): LignesIdentite {
  const s = doc.structure;
  const nom = typeof s.nomOrganisme === 'string' ? s.nomOrganisme.trim() : '';
  const gauche = [...(nom ? [nom] : []), ...lignes(s.niveaux)];
  const droite = [...lignes(s.mentionsDroite)];
  if (doc.reference?.trim()) droite.push(`Réf. : ${doc.reference.trim()}`);
  if (doc.dateDocument?.trim()) droite.push(`Date : ${doc.dateDocument.trim()}`);
  const logo =
    s.afficherLogo && typeof s.logoDataUrl === 'string' && s.logoDataUrl !== ''
      ? s.logoDataUrl
      : undefined;
  return { gauche, droite, logo };
}
