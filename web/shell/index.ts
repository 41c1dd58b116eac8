export { Application, demanderRetour } from './application';
export { APPLICATION } from './application-constantes';
export { Icone } from './icone';
