export * from './theme';
export { surveillerClavier, CLASSE_CLAVIER_OUVERT } from './clavier';
