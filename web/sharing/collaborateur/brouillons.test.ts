import { describe, expect, it } from 'vitest';
import {
  ajouterBrouillon,
  CLE_FILE_BROUILLONS,
  CLE_FILE_ILLISIBLE,
  lireFileBrouillons,
  poserBrouillons,
  retirerBrouillonsRegles,
  retirerUpsertsFiche,
} from './brouillons';
import type { MutationCollaborateur } from '../protocole/mutation';
import { stockageMemoire } from './serveur-factice.test-utils';

const T = 'joueurs_quorvane';
const up = (op: string, id: string, nom = id): MutationCollaborateur => ({
  op_uuid: op,
  type: 'upsert',
  table: T,
  record: { id, nom },
  cree_le: 't',
});
const del = (op: string, id: string): MutationCollaborateur => ({
  op_uuid: op,
  type: 'delete',
  table: T,
  id,
  cree_le: 't',
});

describe('fileBrouillons', () => {
  it('replaces an entry with the same op_uuid by moving the new one last', () => {
    const s = stockageMemoire();
    ajouterBrouillon(s, up('o1', 'a'));
    ajouterBrouillon(s, up('o2', 'b'));
    ajouterBrouillon(s, up('o1', 'a', 'a revu'));
    expect(lireFileBrouillons(s).map((m) => [m.op_uuid, m.record?.nom])).toEqual([
      ['o2', 'b'],
      ['o1', 'a revu'],
    ]);
  });

  it.each([
    [
      'an edit of an edit keeps the first base and the latest values',
      { ...up('o1', 'a', 'un'), base_version: 3 },
      { ...up('o2', 'a', 'deux'), base_version: 4 },
      { op_uuid: 'o2', base_version: 3, ops_absorbes: ['o1'], nom: 'deux', version: 4 },
    ],
    [
      'an edit of a creation stays a creation',
      up('o1', 'a', 'un'),
      { ...up('o2', 'a', 'deux'), base_version: 1 },
      { op_uuid: 'o2', base_version: undefined, ops_absorbes: ['o1'], nom: 'deux', version: 1 },
    ],
    [
      'a third save remembers both earlier drafts',
      { ...up('o2', 'a', 'deux'), base_version: 3, ops_absorbes: ['o1'] },
      { ...up('o3', 'a', 'trois'), base_version: 4 },
      { op_uuid: 'o3', base_version: 3, ops_absorbes: ['o1', 'o2'], nom: 'trois', version: 4 },
    ],
  ] as [string, MutationCollaborateur, MutationCollaborateur, Record<string, unknown>][])(
    'one queued change per record: %s',
    (_cas, premier, second, attendu) => {
      const s = stockageMemoire();
      ajouterBrouillon(s, premier);
      ajouterBrouillon(s, up('ob', 'b'));
      ajouterBrouillon(s, second);
      const file = lireFileBrouillons(s);
      expect(file.map((m) => m.op_uuid)).toEqual([attendu.op_uuid, 'ob']);
      expect(file[0].base_version).toBe(attendu.base_version);
      expect(file[0].ops_absorbes).toEqual(attendu.ops_absorbes);
      expect(file[0].record).toMatchObject({
        nom: attendu.nom,
        version_enregistrement: attendu.version,
      });
    },
  );

  it('lays drafts over the received lists in queue order', () => {
    const tables = {
      [T]: [
        { id: 'a', nom: 'A' },
        { id: 'b', nom: 'B' },
      ],
      autre: [{ id: 'z' }],
    };
    const r = poserBrouillons(tables, [
      up('o1', 'n', 'nouveau'),
      up('o2', 'b', 'B revu'),
      del('o3', 'a'),
      up('o4', 'n', 'N revu'),
    ]);
    expect(r[T]).toEqual([
      { id: 'n', nom: 'N revu' },
      { id: 'b', nom: 'B revu' },
    ]);
    expect(r.autre).toEqual([{ id: 'z' }]);
    expect(tables[T]).toHaveLength(2);
  });

  it('reads a corrupt queue as empty and never writes a shorter queue over it', () => {
    const s = stockageMemoire();
    s.valeurs.set(CLE_FILE_BROUILLONS, '[{"op_uuid":"o1",');
    expect(lireFileBrouillons(s)).toEqual([]);
    retirerBrouillonsRegles(s, new Map([['o1', '{}']]));
    retirerUpsertsFiche(s, T, 'a');
    expect(s.valeurs.get(CLE_FILE_BROUILLONS)).toBe('[{"op_uuid":"o1",');
    // A new draft starts a new queue; the unreadable text is kept aside.
    ajouterBrouillon(s, up('o2', 'b'));
    expect(s.valeurs.get(CLE_FILE_ILLISIBLE)).toBe('[{"op_uuid":"o1",');
    expect(lireFileBrouillons(s).map((m) => m.op_uuid)).toEqual(['o2']);
  });

  it('keeps stored elements it cannot read, and a draft replaced after it was sent', () => {
    const s = stockageMemoire();
    s.valeurs.set(
      CLE_FILE_BROUILLONS,
      JSON.stringify([{ bizarre: true }, up('o1', 'a'), up('o2', 'b')]),
    );
    const envoye = JSON.stringify(up('o1', 'a'));
    ajouterBrouillon(s, up('o2', 'b', 'b revu'));
    retirerBrouillonsRegles(
      s,
      new Map([
        ['o1', envoye],
        ['o2', JSON.stringify(up('o2', 'b'))],
      ]),
    );
    expect(JSON.parse(s.valeurs.get(CLE_FILE_BROUILLONS)!)).toEqual([
      { bizarre: true },
      up('o2', 'b', 'b revu'),
    ]);
  });
});
