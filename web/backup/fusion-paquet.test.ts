import { describe, expect, it } from 'vitest';
import type { Fiche } from '../core';
import { fusionnerPaquet } from './fusion-paquet';

const T = 'joueurs_quorvane';
const f = (id: string, version: number | undefined, extra: Record<string, unknown> = {}) =>
  ({
    id,
    version_enregistrement: version,
    op_uuid: `op-${id}-${version}`,
    modifie_le: 'x',
    ...extra,
  }) as unknown as Fiche;

describe('fusionnerPaquet', () => {
  it.each([
    ['unknown id is added', [], [f('a', 1)], 'ajoute'],
    ['higher version replaces', [f('a', 1)], [f('a', 2)], 'remplace'],
    ['edited twice on A, once on B: A wins without conflict', [f('a', 2)], [f('a', 3)], 'remplace'],
    ['lower version changes nothing', [f('a', 3)], [f('a', 2, { nom: 'vieux' })], 'rien'],
    [
      'equal version, equal content but other write id and instant: nothing',
      [f('a', 2, { nom: 'x', op_uuid: 'o1', modifie_le: 't1' })],
      [f('a', 2, { nom: 'x', op_uuid: 'o2', modifie_le: 't2' })],
      'rien',
    ],
    [
      'equal version, other content: conflict',
      [f('a', 2, { nom: 'x' })],
      [f('a', 2, { nom: 'y' })],
      'conflit',
    ],
    [
      'equal version, same content in another member order: conflict',
      [{ id: 'a', version_enregistrement: 2, nom: 'x', poste: 'g' } as unknown as Fiche],
      [{ id: 'a', version_enregistrement: 2, poste: 'g', nom: 'x' } as unknown as Fiche],
      'conflit',
    ],
    ['a missing version counts as 1', [f('a', undefined)], [f('a', 2)], 'remplace'],
  ] as const)('%s', (_cas, locaux, entrants, attendu) => {
    const r = fusionnerPaquet(locaux, entrants, T);
    const issue =
      r.ajoutes.length > 0
        ? 'ajoute'
        : r.remplaces.length > 0
          ? 'remplace'
          : r.conflits.length > 0
            ? 'conflit'
            : 'rien';
    expect(issue).toBe(attendu);
    expect(r.ajoutes.length + r.remplaces.length + r.conflits.length).toBe(
      attendu === 'rien' ? 0 : 1,
    );
    if (attendu === 'conflit') {
      expect(r.conflits[0]).toEqual({
        table: T,
        id: 'a',
        local: locaux[0],
        distant: entrants[0],
        source: 'paquet',
      });
    }
  });
});
