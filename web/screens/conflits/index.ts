// The conflict dialog the shell shows over every screen.
export { ModaleConflitsSync, type ProprietesModaleConflits } from './modale-conflits-sync';
