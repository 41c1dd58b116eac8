// The application's fixed facts and the club identity type as this feature
// reads them, from one place.
export { APPLICATION } from '../shell/application-constantes';
export type { Structure } from '../shell/contexte';
export { STRUCTURE_DEFAUT } from '../shell/contexte';
