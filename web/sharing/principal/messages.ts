// What the principal device tells its owner about sharing.
export const MESSAGE_SANS_HOTE =
  "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.";
export const MESSAGE_ARRET =
  'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.';
export const PREFIXE_ECHEC_BASCULE = 'Impossible de basculer le serveur Wi-Fi local : ';
/** Added to the badge while sharing runs because it was started again at start-up. */
export const SUFFIXE_BADGE_REPRIS = ' · repris au démarrage';
