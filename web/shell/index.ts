export { Application, demanderRetour } from './application';
export { APPLICATION } from '../types';
export { Icone } from '../composants';
