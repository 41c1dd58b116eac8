import { describe, expect, it } from 'vitest';
import { HASH_INITIAL, hashEntree, VERSION_CHAINE, type EntreeJournalChainee } from '../core';
import { modulePbkdf2 } from './pbkdf2-wasm';
import { creerVerificateurEmpreintes, premiereEmpreinteFausseJs } from './empreintes-lot';

function entree(i: number, details = 'version=1', version?: number): EntreeJournalChainee {
  const contenu = {
    horodatage: new Date(Date.UTC(2026, 11, 1) + i).toISOString(),
    utilisateur: 'proprietaire',
    action: 'CREATION',
    cible: `joueurs:${i}`,
    details,
    hash_precedent: HASH_INITIAL,
    ...(version === undefined ? {} : { version_chaine: version }),
  };
  return { ...contenu, hash_courant: hashEntree(contenu) };
}

/** Entries of both chain versions, as a journal written before and after the change holds. */
const melees = (n: number, details = (i: number) => `Éloïse ⚽ n°${i}|x`) =>
  Array.from({ length: n }, (_, i) =>
    entree(i, details(i), i % 2 === 1 ? VERSION_CHAINE : undefined),
  );

const page = (n: number, details?: (i: number) => string): EntreeJournalChainee[] =>
  Array.from({ length: n }, (_, i) => entree(i, details?.(i)));

const alterer = (p: EntreeJournalChainee[], i: number, modif: Partial<EntreeJournalChainee>) =>
  p.map((e, k) => (k === i ? { ...e, ...modif } : e));

describe('empreintes du journal par lots', () => {
  const cas: [string, EntreeJournalChainee[], number][] = [
    ['page intacte', page(500), -1],
    ['page vide', [], -1],
    ['détail modifié au milieu', alterer(page(500), 321, { details: 'version=2' }), 321],
    [
      'empreinte en majuscules',
      alterer(page(10), 4, { hash_courant: entree(4).hash_courant.toUpperCase() }),
      4,
    ],
    [
      'empreinte tronquée',
      alterer(page(10), 0, { hash_courant: entree(0).hash_courant.slice(1) }),
      0,
    ],
    ['accents, emoji et surrogate isolé', page(40, (i) => `Éloïse ⚽ 🏆 n°${i} \ud800`), -1],
    [
      'accent modifié',
      alterer(
        page(40, () => 'Éloïse'),
        39,
        { details: 'Eloïse' },
      ),
      39,
    ],
    // A field missing from a damaged entry is joined as an empty text, as the chain does.
    [
      'champ absent',
      [
        {
          ...entree(0),
          details: undefined as unknown as string,
          hash_courant: hashEntree({ ...entree(0), details: '' }),
        },
      ],
      -1,
    ],
    ['versions 1 et 2 mêlées', melees(600), -1],
    ['entrée de version 2 modifiée', alterer(melees(600), 517, { cible: 'joueurs:5170' }), 517],
    ['version 2 très longue', [entree(0, 'é'.repeat(200_000), VERSION_CHAINE)], -1],
    // More texts than one batch holds, and the change in the second batch.
    ['plusieurs lots', alterer(page(5000), 4321, { utilisateur: 'x' }), 4321],
    // One text larger than the whole batch buffer, between ordinary ones.
    ['texte plus grand que le lot', page(3, (i) => (i === 1 ? 'é'.repeat(200_000) : 'v')), -1],
    [
      'grand texte modifié',
      alterer(
        page(3, (i) => (i === 1 ? 'é'.repeat(200_000) : 'v')),
        1,
        { action: 'X' },
      ),
      1,
    ],
  ];

  it.each(cas)('%s', async (_nom, entrees, attendu) => {
    const verifier = await creerVerificateurEmpreintes(await modulePbkdf2());
    expect(verifier).toBeDefined();
    expect(verifier!(entrees)).toBe(attendu);
    // The JavaScript digest gives the same answer.
    expect(premiereEmpreinteFausseJs(entrees)).toBe(attendu);
  });
});
