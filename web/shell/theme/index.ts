export * from './theme';
export { mesurerEtAjusterTitre } from './titre';
export { surveillerClavier, CLASSE_CLAVIER_OUVERT } from './clavier';
