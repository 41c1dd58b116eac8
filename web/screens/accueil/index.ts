export { EcranAccueil } from './ecran-accueil';
export { calendrierEquipeIcs } from './calendrier-equipe';
export { prechargerTableauSaison } from './prechargement-saison';
