import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { iconesCoquille } from './prechargement-icones';

describe('icons loaded behind the PIN screen', () => {
  it('names only icons the page ships, the modules’ included', () => {
    const noms = iconesCoquille();
    expect(noms).toEqual(expect.arrayContaining(['menu', 'accueil', 'banque', 'calendrier']));
    const absentes = noms.filter(
      (nom) => !existsSync(join(import.meta.dirname, '../../public/icones', `${nom}.svg`)),
    );
    expect(absentes).toEqual([]);
  });
});
