export { EcranParametres } from './ecran-parametres';
