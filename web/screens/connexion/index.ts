export { EcranPin } from './ecran-pin';
export { EcranSecoursPin } from './ecran-secours-pin';
