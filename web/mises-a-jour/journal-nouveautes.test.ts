import { describe, expect, it } from 'vitest';
import { GardeMaj } from './garde';
import {
  blocsJournal,
  FILTRES_JOURNAL,
  idFiltreJournal,
  JOURNAL_NOUVEAUTES,
} from './journal-nouveautes';

describe('journal des nouveautés', () => {
  it('livre la 2.1.0 du 01/12/2026 avec cinq points', () => {
    expect(JOURNAL_NOUVEAUTES[0]).toMatchObject({ version: '2.1.0', date: '01/12/2026' });
    expect(blocsJournal('Tout', '2.1.0')[0].badge).toBe('5 points');
  });

  it.each([
    ['Tout', 'filtre-maj-tout', '5 points'],
    ['Nouveautés', 'filtre-maj-nouveautes', '3 points'],
    ['Améliorations', 'filtre-maj-ameliorations', '1 point'],
    ['Corrections', 'filtre-maj-corrections', '1 point'],
  ] as const)('onglet %s', (filtre, id, badge) => {
    expect(idFiltreJournal(filtre)).toBe(id);
    const blocs = blocsJournal(filtre, '2.1.0');
    expect(blocs).toHaveLength(1);
    expect(blocs[0].badge).toBe(badge);
    expect(blocs[0].changements.every((c) => filtre === 'Tout' || c.categorie === filtre)).toBe(
      true,
    );
  });

  it('le premier bloc porte la version installée ; une version sans point dans l’onglet disparaît', () => {
    const journal = [
      { ...JOURNAL_NOUVEAUTES[0], version: '2.2.0' },
      {
        version: '2.0.0',
        date: '01/06/2026',
        resume: 'r',
        changements: [{ categorie: 'Nouveautés' as const, texte: 't' }],
      },
    ];
    const blocs = blocsJournal('Corrections', '2.2.1', journal);
    expect(blocs.map((b) => [b.version, b.actuelle])).toEqual([['2.2.1', true]]);
    expect(blocsJournal('Nouveautés', '2.2.1', journal).map((b) => b.version)).toEqual([
      '2.2.1',
      '2.0.0',
    ]);
    expect(FILTRES_JOURNAL).toEqual(['Tout', 'Nouveautés', 'Améliorations', 'Corrections']);
  });
});

describe('GardeMaj', () => {
  it('la vérification et l’installation s’excluent', async () => {
    const garde = new GardeMaj();
    let liberer: () => void = () => undefined;
    const verification = garde.executer(
      'verification',
      () => new Promise<string>((ok) => (liberer = () => ok('vérifié'))),
    );
    expect(garde.occupee).toBe('verification');
    let installee = false;
    expect(
      await garde.executer('installation', () => Promise.resolve((installee = true))),
    ).toBeNull();
    expect(installee).toBe(false);
    liberer();
    expect(await verification).toBe('vérifié');
    expect(garde.occupee).toBeNull();
    await expect(
      garde.executer('installation', () => Promise.reject(new Error('panne'))),
    ).rejects.toThrow('panne');
    expect(garde.occupee).toBeNull();
  });
});
