export { EcranJournal } from './ecran-journal';
