// What the user reads when a role's rights refuse an act, so one refusal
// reads the same everywhere. The flags come from `permissionsRole` only;
// which screens a role is offered is the shell's screen table.
import type { Permissions } from './permissions';

export const REFUS_ROLE = {
  creation: "Rôle Lecteur : la création d'enregistrements n'est pas autorisée.",
  modification: "Rôle Lecteur : la modification n'est pas autorisée.",
  enregistrement: 'Rôle Lecteur : enregistrement refusé (lecture seule).',
  creationRapide: 'Rôle Lecteur : création refusée.',
  importCsv: 'Rôle Lecteur : import CSV refusé.',
  suppression: "Votre rôle ne permet pas la suppression d'enregistrements.",
} as const;

export type ActeProtege = keyof typeof REFUS_ROLE;

/** The rights a refusal looks at; a screen's hooks are given only these. */
export type DroitsEcriture = Pick<Permissions, 'peutEcrire' | 'peutSupprimer'>;

/** Ends the module list's count line for a role that cannot write. */
export const SUFFIXE_LECTURE_SEULE = ' · Lecture seule';

/** The refusal text for an act the role may not do, or null when it may. */
export function refusRole(permissions: DroitsEcriture, acte: ActeProtege): string | null {
  const permis = acte === 'suppression' ? permissions.peutSupprimer : permissions.peutEcrire;
  return permis ? null : REFUS_ROLE[acte];
}

/** The module list's count line, marked read-only when the role cannot write. */
export function ligneCompteModule(texte: string, permissions: DroitsEcriture): string {
  return permissions.peutEcrire ? texte : texte + SUFFIXE_LECTURE_SEULE;
}
