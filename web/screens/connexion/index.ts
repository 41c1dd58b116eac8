export { EcranPin } from './ecran-pin';
