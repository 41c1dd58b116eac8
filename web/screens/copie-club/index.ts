export { EcranCopieClub, type ProprietesEcranCopieClub } from './ecran-copie-club';
