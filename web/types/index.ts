// Shapes shared by every layer: the application context seen by screens,
// the club's identity, roles, and fixed facts about the application.
export type {
  ContexteApparence,
  ContexteApplication,
  ContexteNavigation,
  ContexteSession,
  GardeModifications,
  IdEcran,
  ParametresNavigation,
  ReglagesAffichageFormulaire,
  SessionCompte,
  Theme,
} from './contexte';
export type { Permissions, Role } from './roles';
export { fusionnerStructure, STRUCTURE_DEFAUT, type Structure } from './structure';
export { APPLICATION, cheminPublic, reglagesAffichageParDefaut } from './application';
export type { ConflitSync, SourceConflit } from './echange';
