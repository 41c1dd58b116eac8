// The screen "Équipe & Wi-Fi" and the pieces it is built from.
export { EcranEquipe } from './ecran-equipe';
export { CartePartage } from './carte-partage';
export { ActionsPaquetsSync } from './paquets-sync';
