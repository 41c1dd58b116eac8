// Public surface of backups and exchange between devices.
export {
  fusionnerPaquet,
  texteComparaison,
  versionDe,
  type ConflitSync,
  type FusionPaquet,
  type SourceConflit,
} from './fusion-paquet';
export {
  exporterPaquetSync,
  importerPaquetSync,
  lirePaquet,
  MESSAGE_PAQUET_INVALIDE,
  nomFichierPaquet,
  textePaquet,
  TYPE_PAQUET,
  VERSION_FORMAT_PAQUET,
  type PaquetLu,
  type ResultatImport,
  type ResultatPaquet,
} from './paquet-sync';
export {
  FileConflits,
  libelleSourceConflit,
  lignesComparaison,
  MEMBRES_ENVELOPPE,
  nomModuleConflit,
  resoudreConflit,
  titreConflits,
  versionResolue,
  type ChoixConflit,
  type LigneComparaison,
  type OptionsResolution,
  type ResolveurConflitWifi,
  type ResultatResolution,
} from './conflits';
