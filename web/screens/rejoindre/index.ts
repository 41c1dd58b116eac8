// The join and sign-in screen of a collaborator device.
export { EcranRejoindre, type ProprietesEcranRejoindre } from './ecran-rejoindre';
