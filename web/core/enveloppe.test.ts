import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { enveloppeEcriture, type AvantEcriture } from './enveloppe';

// The same cases as the host's tests/enveloppe_fiche_test.cpp.
const CAS = JSON.parse(
  readFileSync(join(__dirname, '../../tests/enveloppe_ecriture_cas.json'), 'utf8'),
) as {
  op_uuid: string;
  maintenant: string;
  cas: {
    nom: string;
    entree: AvantEcriture;
    attendu: { version_enregistrement: number; cree_le: string };
  }[];
};

describe("règle d'enveloppe partagée avec l'hôte", () => {
  it.each(CAS.cas.map((c) => [c.nom, c] as const))('%s', (_nom, c) => {
    expect(
      enveloppeEcriture(c.entree, { opUuid: CAS.op_uuid, maintenant: CAS.maintenant }),
    ).toEqual({
      ...c.attendu,
      op_uuid: CAS.op_uuid,
      modifie_le: CAS.maintenant,
    });
  });
});
