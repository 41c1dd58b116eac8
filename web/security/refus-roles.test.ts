import { describe, expect, it } from 'vitest';
import { libelleRole, permissionsRole } from './permissions';
import { ligneCompteModule, refusRole, type ActeProtege } from './refus-roles';

const ROLES = ['proprietaire', 'gestionnaire', 'operateur', 'lecteur', 'admin', undefined] as const;

describe('permission table', () => {
  it.each([
    // role, write, delete, team, settings, audit, label
    ['proprietaire', 1, 1, 1, 1, 1, 'Propriétaire'],
    ['gestionnaire', 1, 1, 0, 0, 1, 'Gestionnaire'],
    ['operateur', 1, 0, 0, 0, 0, 'Opérateur'],
    ['lecteur', 0, 0, 0, 0, 0, 'Lecteur'],
    ['PROPRIETAIRE', 0, 0, 0, 0, 0, 'Lecteur'],
    [42, 0, 0, 0, 0, 0, 'Lecteur'],
  ])('%j', (role, e, s, g, p, a, libelle) => {
    const d = permissionsRole(role);
    expect([
      d.peutEcrire,
      d.peutSupprimer,
      d.peutGererEquipe,
      d.peutGererParametres,
      d.peutVoirAudit,
    ]).toEqual([e, s, g, p, a].map(Boolean));
    expect(libelleRole(role)).toBe(libelle);
  });
});

describe('refusal points', () => {
  const actes: [ActeProtege, string][] = [
    ['creation', "Rôle Lecteur : la création d'enregistrements n'est pas autorisée."],
    ['modification', "Rôle Lecteur : la modification n'est pas autorisée."],
    ['enregistrement', 'Rôle Lecteur : enregistrement refusé (lecture seule).'],
    ['creationRapide', 'Rôle Lecteur : création refusée.'],
    ['importCsv', 'Rôle Lecteur : import CSV refusé.'],
    ['suppression', "Votre rôle ne permet pas la suppression d'enregistrements."],
  ];
  it.each(actes)('%s', (acte, texte) => {
    const refus = ROLES.map((r) => refusRole(permissionsRole(r), acte));
    const ecrit = acte !== 'suppression';
    expect(refus).toEqual([null, null, ecrit ? null : texte, texte, texte, texte]);
  });

  it('marks the count line read-only for roles that cannot write', () => {
    expect(ROLES.map((r) => ligneCompteModule('3 éléments', permissionsRole(r)))).toEqual([
      '3 éléments',
      '3 éléments',
      '3 éléments',
      '3 éléments · Lecture seule',
      '3 éléments · Lecture seule',
      '3 éléments · Lecture seule',
    ]);
  });
});
