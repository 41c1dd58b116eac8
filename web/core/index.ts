// Public surface of the records core: the module catalogue, the record store
// and its read helpers. Other features import from here only.
export type {
  DefinitionChamp,
  DefinitionDocument,
  DefinitionIndicateur,
  DefinitionModule,
  SensTri,
  TriDefaut,
  TypeChamp,
  ValeursFiche,
} from './catalogue-types';
export {
  appliquerCalculs,
  catalogueModules,
  champParCle,
  champStatut,
  definitionTableModule,
  estTableModule,
  moduleParId,
  moduleParTable,
  TABLES_MODULES,
} from './catalogue';
export {
  calculerResteAPayer,
  codeAuto,
  dateDuJour,
  lireNombre,
  STATUT_ANNULE,
} from './catalogue-outils';
