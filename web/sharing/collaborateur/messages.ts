// What a collaborator device tells its user about its link and its changes.
import {
  MESSAGE_ARRIERE_PLAN_COLLABORATEUR,
  MESSAGE_EXPIRATION_COLLABORATEUR,
} from '../../security';

export const MESSAGES_COLLABORATEUR = Object.freeze({
  sessionExpiree: 'Session expirée ou révoquée par le Propriétaire.',
  reseauInaccessible: 'Réseau Wi-Fi temporairement inaccessible.',
  sessionInactive: 'Session Wi-Fi non active.',
  sessionRevoquee: 'Session révoquée ou expirée.',
  roleRefuse: 'Action refusée pour votre rôle.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  horsLigne:
    'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
  delaiDepasse:
    "L'appareil maître n'a pas répondu à temps : opération mise en brouillon local et sera synchronisée dès qu'il répondra.",
  refus: "Action refusée par l'appareil maître.",
  suppressionRefusee: "Suppression refusée par l'appareil maître.",
  formation: "Mode formation : les fiches d'exercice ne sont pas envoyées à l'appareil maître.",
});

export type CauseDeconnexion = 'bouton' | 'inactivite' | 'arriere-plan';

export const MESSAGES_DECONNEXION: Readonly<Record<CauseDeconnexion, string>> = Object.freeze({
  bouton: "Vous avez été déconnecté de l'équipe.",
  inactivite: MESSAGE_EXPIRATION_COLLABORATEUR,
  'arriere-plan': MESSAGE_ARRIERE_PLAN_COLLABORATEUR,
});
