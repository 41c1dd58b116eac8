// The date entry's full check, applied again at save time.
export { verifierDateComplete } from '../saisie-date/regles-date';
