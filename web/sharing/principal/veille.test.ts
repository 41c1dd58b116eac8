// The principal when the host pulls for it from a worker (browser mode):
// batches handed over at awkward moments are applied, never dropped; its own
// changes are still pushed; a worker that dies leaves the page pulling by
// itself. The worker is replaced by an object speaking its messages, which
// asks the stand-in host for each pull.
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { baseEssai as db } from '../../core/base-essai.fixture';
import { appliquerEntreeBoite, enregistrerFiche, lireBoiteReception, lireFiche } from '../../core';
import {
  installerHoteFactice,
  retirerHoteFactice,
  type EtatHoteFactice,
  CONTEXTE_ESSAI as CONTEXTE,
  JOUEURS,
  upsertJoueur as upsert,
} from './hote-factice.test-utils';
import { PartagePrincipal } from './principal';

vi.mock('../../core', async (original) => {
  const m = await original<typeof import('../../core')>();
  return { ...m, appliquerEntreeBoite: vi.fn(m.appliquerEntreeBoite) };
});

type Message = Record<string, unknown>;
type Hote = { invoke(c: string, a?: Record<string, unknown>): Promise<unknown>; route?: string };

/** Speaks the bridge worker's messages; a pull of the watch happens on `tour()`. */
class OuvrierFactice {
  static dernier: OuvrierFactice | null = null;
  onmessage: ((e: { data: Message }) => void) | null = null;
  onerror: (() => void) | null = null;
  veille: Message | null = null;
  constructor() {
    OuvrierFactice.dernier = this;
  }
  private get hote(): Hote {
    return (window as unknown as { __KALVOR_HOTE__: Hote }).__KALVOR_HOTE__;
  }
  postMessage(m: Message): void {
    if ('veille' in m) this.veille = m.veille as Message | null;
    else if (typeof m.id === 'number') {
      void this.hote
        .invoke(String(m.commande), m.arguments as Record<string, unknown>)
        .then((resultat) =>
          this.onmessage?.({ data: { id: m.id, enveloppe: { ok: true, resultat } } }),
        );
    }
  }
  /** One pull of the watch, its answer handed to the page. */
  async tour(): Promise<void> {
    const resultat = await this.hote.invoke('tirer_mutations_wifi', {});
    this.onmessage?.({ data: { veille: true, enveloppe: { ok: true, resultat } } });
  }
  terminate(): void {}
}

let hote: EtatHoteFactice;
let partage: PartagePrincipal;

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
  hote = installerHoteFactice();
  const w = window as unknown as { __KALVOR_HOTE__: Hote };
  w.__KALVOR_HOTE__ = { ...w.__KALVOR_HOTE__, route: '/__hote/commande' };
  vi.stubGlobal('Worker', OuvrierFactice);
  // The watch of the store pushes by itself, as on the page.
  partage = new PartagePrincipal({ ...CONTEXTE, delaiPousseeMs: undefined });
});

afterEach(() => {
  partage.liberer();
  retirerHoteFactice();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

it('applies a batch handed over during a cycle after it, and one handed over after the stop at the next start', async () => {
  await partage.demarrer();
  const ouvrier = OuvrierFactice.dernier!;
  expect(ouvrier.veille).toMatchObject({ commande: 'tirer_mutations_wifi', periodeMs: 2000 });
  // The page itself never pulls while the worker watches.
  expect(hote.commandes).not.toContain('tirer_mutations_wifi');

  hote.file = [upsert('op-1', 'j1', 'Awa')];
  const cycle = partage.cycleSynchroPartage();
  hote.file.push(upsert('op-2', 'j2', 'Binta'));
  await ouvrier.tour();
  await cycle;
  await vi.waitFor(async () => expect((await lireFiche(JOUEURS, 'j2'))?.nom_surnom).toBe('Binta'));
  expect((await lireFiche(JOUEURS, 'j1'))?.nom_surnom).toBe('Awa');

  hote.file = [upsert('op-3', 'j3', 'Coumba')];
  await partage.arreter();
  expect(ouvrier.veille).toBeNull();
  // An answer that was on its way when the watch stopped.
  await ouvrier.tour();
  await vi.waitFor(async () =>
    expect((await lireBoiteReception()).entrees.map((e) => e.cle)).toEqual(['op-3']),
  );
  await partage.demarrer();
  await ouvrier.tour();
  await vi.waitFor(async () => expect((await lireFiche(JOUEURS, 'j3'))?.nom_surnom).toBe('Coumba'));
  expect((await lireBoiteReception()).entrees).toEqual([]);
});

// Before the test that kills the worker: the bridge keeps one worker per page.
it('applies one period later a batch a failed cycle left in the inbox', async () => {
  await partage.demarrer();
  const ouvrier = OuvrierFactice.dernier!;
  // The cycle's first apply fails, after the batch was put in the inbox.
  vi.mocked(appliquerEntreeBoite).mockRejectedValueOnce(new Error('écriture coupée'));
  hote.file = [upsert('op-5', 'j5', 'Fatou')];
  await ouvrier.tour();
  await vi.waitFor(async () =>
    expect((await lireBoiteReception()).entrees.map((e) => e.cle)).toEqual(['op-5']),
  );
  expect(await lireFiche(JOUEURS, 'j5')).toBeFalsy();
  // Nothing new comes from the phones: only the retry a period later applies it.
  await vi.waitFor(async () => expect((await lireFiche(JOUEURS, 'j5'))?.nom_surnom).toBe('Fatou'), {
    timeout: 4000,
  });
  expect((await lireBoiteReception()).entrees).toEqual([]);
});

it('pushes its own change within a period, and pulls by itself once the worker dies', async () => {
  await partage.demarrer();
  const ouvrier = OuvrierFactice.dernier!;
  expect(hote.snapshots).toHaveLength(1);
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  await enregistrerFiche(JOUEURS, { id: 'j9', nom_surnom: 'Ibra' }, 'coach');
  await vi.advanceTimersByTimeAsync(2000);
  await vi.waitFor(() => expect(hote.snapshots).toHaveLength(2));
  expect(hote.snapshots[1]).toContain('Ibra');

  ouvrier.onerror?.();
  hote.file = [upsert('op-4', 'j4', 'Dieynaba')];
  await vi.advanceTimersByTimeAsync(2000);
  await vi.waitFor(async () =>
    expect((await lireFiche(JOUEURS, 'j4'))?.nom_surnom).toBe('Dieynaba'),
  );
  expect(hote.commandes).toContain('tirer_mutations_wifi');
});
