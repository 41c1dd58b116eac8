export { EcranAccueil } from './ecran-accueil';
