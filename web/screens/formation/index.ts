// The training screen: evaluations, sheets, certificates and the diploma.
export { EcranFormation } from './ecran-formation';
