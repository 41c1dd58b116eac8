export { EcranEquipe } from './ecran-equipe';
