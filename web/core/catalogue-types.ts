// Shapes of the built-in module catalogue: every screen, document and
// exchange format is driven by these definitions instead of per-module code.

export type TypeChamp =
  'texte' | 'date' | 'select' | 'statut' | 'entier' | 'montant' | 'calcule' | 'textarea';

/** The field values of one record, envelope members included when stored. */
export type ValeursFiche = Record<string, unknown>;

export interface DefinitionChamp {
  readonly cle: string;
  readonly libelle: string;
  readonly type: TypeChamp;
  readonly obligatoire?: boolean;
  readonly court?: boolean;
  readonly options?: readonly string[];
  /** Default value of the field for a new record; depends only on the clock. */
  readonly auto?: () => string;
  /** Opening value of a choice field when it is not its first option. */
  readonly defaut?: string;
  /** A required field that may stay empty while the record's other values say so. */
  readonly facultatifSi?: (valeurs: ValeursFiche) => boolean;
  /** For computed fields: a pure function of the record's other values. */
  readonly calcule?: (valeurs: ValeursFiche) => number;
}

export interface DefinitionIndicateur {
  readonly libelle: string;
  readonly estMontant: boolean;
  /**
   * Members the formula reads besides `est_exemple`, when it reads them only
   * as a text compared for equality or as a number through `lireNombre`.
   * Without it the KPIs wait for the whole table to be read.
   */
  readonly formule: ((fiches: readonly ValeursFiche[]) => number) & {
    readonly champs?: readonly string[];
  };
}

export interface DefinitionDocument {
  readonly id: string;
  readonly nom: string;
  readonly format: 'A4';
  readonly signable: boolean;
}

export type SensTri = 'asc' | 'desc';

export interface TriDefaut {
  readonly colonne: string;
  readonly sens: SensTri;
}

export interface DefinitionModule {
  readonly id: string;
  readonly nom: string;
  readonly nomCourt: string;
  readonly icone: string;
  readonly table: string;
  readonly objetCentral: string;
  readonly champs: readonly DefinitionChamp[];
  readonly colonnes: readonly string[];
  readonly triDefaut: TriDefaut;
  readonly indicateurs: readonly DefinitionIndicateur[];
  readonly documents: readonly DefinitionDocument[];
  readonly parametres: readonly unknown[];
  /** Exactly three value sets, without the computed fields. */
  readonly exemples: readonly ValeursFiche[];
}
