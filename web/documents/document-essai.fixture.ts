// A small document used by the tests of the three renderers.
import { STRUCTURE_DEFAUT } from '../types';
import type { OptionsDocument } from './types';

export function documentEssai(partiel: Partial<OptionsDocument> = {}): OptionsDocument {
  return {
    titre: 'État — Caisse',
    dateDocument: '01/12/2026',
    structure: { ...STRUCTURE_DEFAUT, niveaux: [] },
    orientation: 'portrait',
    entetes: ['A', 'B'],
    lignes: [
      ['1', '2'],
      ['3', '4'],
    ],
    alignements: ['left', 'right'],
    signable: true,
    ...partiel,
  };
}
