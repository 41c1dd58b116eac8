export { Application } from './application';
export { APPLICATION } from '../types';
export { Icone } from '../composants';
