import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { baseEssai as db } from '../core/base-essai.fixture';
import {
  coupesJournal,
  HASH_INITIAL,
  hashEntree,
  parcourirJournal,
  type EntreeJournal,
} from '../core';
import {
  assemblerTroncons,
  empreinteCourte,
  horodatageJournal,
  infobulleEmpreinte,
  lireJournalEcran,
  verifierJournalParTranches,
  verifierTroncon,
} from './journal-ecran';
import { texteResultatVerification } from './journal-lisible';
import { modulePbkdf2 } from './pbkdf2-wasm';
import { creerVerificateurEmpreintes } from './empreintes-lot';

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
});

const T0 = Date.UTC(2026, 11, 1, 10, 0, 0);

/** A chained journal; `memeTemps` entries in a row share one time to exercise the tie order. */
function chaine(nombre: number, memeTemps = 1): EntreeJournal[] {
  const entrees: EntreeJournal[] = [];
  let precedent = HASH_INITIAL;
  for (let i = 0; i < nombre; i++) {
    const contenu = {
      horodatage: new Date(T0 + Math.floor(i / memeTemps)).toISOString(),
      utilisateur: 'proprietaire',
      action: 'CREATION',
      cible: `joueurs:${i}`,
      details: 'version=1',
      hash_precedent: precedent,
    };
    // Ids grow with i so the store's order (time, then id) is the chain order.
    const e = {
      id: `id-${String(i).padStart(6, '0')}`,
      ...contenu,
      hash_courant: hashEntree(contenu),
    };
    precedent = e.hash_courant;
    entrees.push(e);
  }
  return entrees;
}

describe('journal screen reads', () => {
  it('lists the 80 newest of 200, newest first, and verifies all 200', async () => {
    await db.journal.bulkAdd(chaine(200));
    const recentes = await lireJournalEcran();
    expect(recentes).toHaveLength(80);
    expect(recentes[0].cible).toBe('joueurs:199');
    expect(recentes[79].cible).toBe('joueurs:120');
    const r = await verifierJournalParTranches({ taillePage: 37 });
    expect(texteResultatVerification(r)).toBe('Chaîne SHA-256 intacte (200 entrées).');
  });

  it('reports an empty journal as intact with 0 entries', async () => {
    expect(await lireJournalEcran()).toEqual([]);
    expect(texteResultatVerification(await verifierJournalParTranches())).toBe(
      'Chaîne SHA-256 intacte (0 entrées).',
    );
  });

  const modifs: [string, (e: EntreeJournal[]) => EntreeJournal, number][] = [
    ['details changed', (e) => ({ ...e[123], details: 'version=9' }), 123],
    ['digest changed', (e) => ({ ...e[5], hash_courant: 'f'.repeat(64) }), 5],
    ['link changed', (e) => ({ ...e[77], hash_precedent: e[75].hash_courant }), 77],
  ];
  it.each(
    modifs.flatMap(([cas, alterer, index]) =>
      [false, true].map((wasm) => [cas, wasm, alterer, index] as const),
    ),
  )(
    'finds the tampered entry (%s, WebAssembly %s) across pages',
    async (_cas, wasm, alterer, index) => {
      const entrees = chaine(200);
      await db.journal.bulkAdd(entrees);
      await db.journal.put(alterer(entrees));
      const empreintes = wasm ? await creerVerificateurEmpreintes(await modulePbkdf2()) : undefined;
      if (wasm) expect(empreintes).toBeDefined();
      const r = await verifierJournalParTranches({ taillePage: 50, empreintes });
      expect(r).toEqual({ intact: false, total: 200, anomalieIndex: index });
      expect(texteResultatVerification(r)).toBe(
        `L'entrée n° ${index + 1} a été modifiée ou supprimée après coup.`,
      );
    },
  );

  it('reports the position after a removed entry', async () => {
    await db.journal.bulkAdd(chaine(10));
    await db.journal.delete('id-000004');
    expect(await verifierJournalParTranches({ taillePage: 3 })).toEqual({
      intact: false,
      total: 9,
      anomalieIndex: 4,
    });
  });

  it('hands every entry once, in order, when equal times straddle pages', async () => {
    const entrees = chaine(50, 7);
    await db.journal.bulkAdd(entrees);
    for (const taille of [1, 3, 7, 8, 50, 64]) {
      const vus: string[] = [];
      await parcourirJournal((page) => {
        vus.push(...page.map((e) => e.id));
        return true;
      }, taille);
      expect(vus).toEqual(entrees.map((e) => e.id));
    }
    expect((await verifierJournalParTranches({ taillePage: 3 })).intact).toBe(true);
  });

  // Stretches checked apart must say what one pass says, wherever the fault
  // sits against the cuts: 60 entries, times shared by 4, cut in 2 to 5.
  it.each([
    ['intact', () => undefined],
    ['a digest broken in the first stretch', (e: EntreeJournal[]) => ({ ...e[3], details: 'x' })],
    ['a digest broken just after a cut', (e: EntreeJournal[]) => ({ ...e[32], details: 'x' })],
    [
      'the last entry altered',
      (e: EntreeJournal[]) => ({ ...e[59], hash_courant: '0'.repeat(64) }),
    ],
    [
      'a link broken just after a cut, its own digest right',
      (e: EntreeJournal[]) => {
        const contenu = { ...e[32], hash_precedent: 'a'.repeat(64) };
        return { ...contenu, hash_courant: hashEntree(contenu) };
      },
    ],
    ['the first entry removed', () => 'id-000000'],
    ['an entry on a cut removed', () => 'id-000031'],
  ])('checks stretches apart like one pass: %s', async (_cas, alterer) => {
    const entrees = chaine(60, 4);
    await db.journal.bulkAdd(entrees);
    const changement = alterer(entrees);
    if (typeof changement === 'string') await db.journal.delete(changement);
    else if (changement) await db.journal.put(changement);
    const attendu = await verifierJournalParTranches({ taillePage: 7 });
    for (const parts of [2, 3, 5]) {
      const bornes = await coupesJournal(parts);
      expect(bornes).toHaveLength(parts);
      const troncons = await Promise.all(
        bornes.map((b) => verifierTroncon(b, undefined, { taillePage: 7 })),
      );
      expect(troncons.reduce((n, t) => n + t.total, 0)).toBeLessThanOrEqual(entrees.length);
      expect(await assemblerTroncons(troncons)).toEqual(attendu);
      // What the worker runs: the stretches together, with the batch digests.
      const empreintes = await creerVerificateurEmpreintes(await modulePbkdf2());
      expect(
        await verifierJournalParTranches({ taillePage: 7, troncons: parts, empreintes }),
      ).toEqual(attendu);
    }
    if (changement === undefined) expect(attendu).toEqual({ intact: true, total: 60 });
    else expect(attendu.intact).toBe(false);
  });

  it('gives the main thread back while it hashes', async () => {
    await db.journal.bulkAdd(chaine(30));
    let t = 0;
    let pauses = 0;
    // Each entry "takes" 5 ms of a fake clock: a pause every few entries.
    const r = await verifierJournalParTranches({
      horloge: () => (t += 5),
      ceder: () => {
        pauses++;
        return Promise.resolve();
      },
    });
    expect(r.intact).toBe(true);
    expect(pauses).toBeGreaterThanOrEqual(10);
  });

  it('writes times and digests as the screen shows them', () => {
    const hash = 'abcdef0123'.repeat(6) + 'abcd';
    expect(horodatageJournal('2026-12-01T10:00:05.123Z')).toBe('2026-12-01 10:00:05');
    expect(empreinteCourte(hash)).toBe('abcdef0123');
    expect(infobulleEmpreinte(hash)).toBe(`Copier l'empreinte intégrale : ${hash}`);
  });
});
