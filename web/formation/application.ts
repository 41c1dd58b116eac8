// The application's fixed facts as this feature reads them, from one place.
export { APPLICATION } from '../shell/application-constantes';
