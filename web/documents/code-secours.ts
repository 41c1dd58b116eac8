// The owner's recovery code on paper: the one copy of the code the device
// never keeps, to be filed away from the computer.
import { aujourdhui } from '../format';
import { PREFIXE_DOCUMENTS } from './noms-fichiers';
import type { OptionsDocument, Structure } from './types';

export interface DemandeCodeSecours {
  structure: Structure;
  identifiant: string;
  code: string;
  dateDocument?: string;
}

export const nomFichierCodeSecours = (): string =>
  `Code-Secours-${PREFIXE_DOCUMENTS.toLowerCase()}.pdf`;

export function construireDocumentCodeSecours(d: DemandeCodeSecours): OptionsDocument {
  return {
    titre: 'Code de secours du Propriétaire',
    reference: `SEC-${PREFIXE_DOCUMENTS}`,
    dateDocument: d.dateDocument ?? aujourdhui(),
    structure: d.structure,
    orientation: 'portrait',
    pairesFiche: [
      { libelle: 'Club', valeur: d.structure.nomOrganisme, pleineLargeur: true },
      { libelle: 'Identifiant du Propriétaire', valeur: d.identifiant, pleineLargeur: true },
      { libelle: 'Code de secours', valeur: d.code, pleineLargeur: true },
    ],
    entetes: [],
    lignes: [],
    alignements: [],
    sections: [
      {
        titre: 'Utilisation',
        paragraphes: [
          "En cas d'oubli du code PIN, choisissez « Code PIN oublié ? » sur l'écran de verrouillage, saisissez ce code de secours puis un nouveau code PIN.",
          'Le code ne sert qu’une fois : un nouveau code de secours vous est alors remis.',
        ],
        points: [
          'Rangez ce document loin de l’ordinateur, comme une clé de rechange.',
          'Ne le photographiez pas et ne le partagez pas sur WhatsApp.',
        ],
        encadre: 'simple',
      },
    ],
    signable: false,
  };
}
