// The two list tables, wide and narrow, and what they show in their cells.
import type { DefinitionModule, SensTri, ValeursFiche } from '../../core';

export interface ProprietesTableau {
  module: DefinitionModule;
  lignes: readonly ValeursFiche[];
  devise: string;
  selection: ReadonlySet<string>;
  tri: { colonne: string; sens: SensTri };
  peutEcrire: boolean;
  onTrier: (cle: string) => void;
  onCocher: (id: string) => void;
  onToutCocher: () => void;
  onOuvrir: (fiche: ValeursFiche) => void;
  onModifier: (fiche: ValeursFiche) => void;
}

export { BadgeStatut, jetonTri } from './cellules';
export { TableauLarge } from './tableau-large';
export { TableauEtroit } from './tableau-etroit';
