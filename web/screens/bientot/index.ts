export { EcranBientot } from './ecran-bientot';
