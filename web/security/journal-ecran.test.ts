import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { baseEssai as db } from '../core/base-essai.fixture';
import { HASH_INITIAL, hashEntree, parcourirJournal, type EntreeJournal } from '../core';
import {
  empreinteCourte,
  horodatageJournal,
  infobulleEmpreinte,
  lireJournalEcran,
  texteResultatVerification,
  verifierJournalParTranches,
} from './journal-ecran';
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
      expect(texteResultatVerification(r)).toBe(`Anomalie détectée à l'index ${index}.`);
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
