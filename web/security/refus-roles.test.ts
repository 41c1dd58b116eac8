import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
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

describe('the host applies the same rule', () => {
  // One table of cases, read by the host's tests as well: a role the host
  // would let write or delete where the interface shows a reader fails here.
  const { cas } = JSON.parse(
    readFileSync(resolve(process.cwd(), 'tests/fixtures/droits-roles.json'), 'utf8'),
  ) as { cas: { role: string; peutEcrire: boolean; peutSupprimer: boolean }[] };
  it.each(cas)('$role', ({ role, peutEcrire, peutSupprimer }) => {
    const d = permissionsRole(role);
    expect({ peutEcrire: d.peutEcrire, peutSupprimer: d.peutSupprimer }).toEqual({
      peutEcrire,
      peutSupprimer,
    });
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
