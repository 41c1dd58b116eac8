export { EcranAccueil } from './ecran-accueil';
export { calendrierEquipeIcs } from './calendrier-equipe';
