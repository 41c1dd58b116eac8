// The module screen and the pieces other features build on.
export { EcranModule, type ProprietesEcranModule } from './ecran-module';
export {
  sourceLocale,
  type SourceFiches,
  type ReponseEnregistrement,
  type ReponseSuppression,
  type ContexteEcriture,
} from './source';
export { memoireVues } from './memoire';
export { couleurBadge, libelleCourtStatut } from './badges';
export { referenceFiche } from './colonnes';
export { lignesAffichees, normaliserRecherche } from './lignes';
export {
  DisponibilitesEvenement,
  ListeReponses,
  texteComptes,
  useVueDisponibilites,
} from './disponibilites-evenement';
