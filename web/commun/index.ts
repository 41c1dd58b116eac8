// Guards and text helpers with no dependency, usable from every layer.
export { estObjet, type Objet } from './gardes';
export { texteErreur, texteNettoye } from './textes';
