export { EcranEquipe } from './ecran-equipe';
// The screen "Équipe & Wi-Fi" and the pieces it is built from.
export { CartePartage } from './carte-partage';
export { ActionsPaquetsSync } from './paquets-sync';
