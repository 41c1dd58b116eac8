// Role vocabulary and the rights each role carries. Any unknown role value
// is treated as a reader so that a tampered or future value never widens access.

import type { Permissions, Role } from '../types';

export type { Permissions, Role };

const AUCUN_DROIT: Permissions = {
  peutEcrire: false,
  peutSupprimer: false,
  peutGererEquipe: false,
  peutGererParametres: false,
  peutVoirAudit: false,
};

export function permissionsRole(role: unknown): Permissions {
  switch (role) {
    case 'proprietaire':
      return {
        peutEcrire: true,
        peutSupprimer: true,
        peutGererEquipe: true,
        peutGererParametres: true,
        peutVoirAudit: true,
      };
    case 'gestionnaire':
      return { ...AUCUN_DROIT, peutEcrire: true, peutSupprimer: true, peutVoirAudit: true };
    case 'operateur':
      return { ...AUCUN_DROIT, peutEcrire: true };
    default:
      return { ...AUCUN_DROIT };
  }
}

export function libelleRole(role: unknown): string {
  switch (role) {
    case 'proprietaire':
      return 'Propriétaire';
    case 'gestionnaire':
      return 'Gestionnaire';
    case 'operateur':
      return 'Opérateur';
    default:
      return 'Lecteur';
  }
}
