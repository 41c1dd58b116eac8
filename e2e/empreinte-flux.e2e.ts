// The streamed SHA-256 of a download as Chromium runs it: the worker with
// its WebAssembly instance, pieces handed over and back, the bytes kept in a
// Blob. Unit tests run without workers, so only this covers that path.
import { createHash } from 'node:crypto';
import type { Browser, Page } from 'playwright-core';
import type { ViteDevServer } from 'vite';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { demarrerServeurVite } from '../bench/serveur-vite';
import { lancerChromium } from './harness';

let vite: ViteDevServer;
let navigateur: Browser;
let page: Page;

beforeAll(async () => {
  const { serveur, adresse } = await demarrerServeurVite();
  vite = serveur;
  navigateur = await lancerChromium();
  page = await navigateur.newPage();
  await page.goto(adresse);
});

afterAll(async () => {
  await navigateur?.close();
  await vite?.close();
});

/** The same bytes on both sides: byte i is (i * 131 + 7) mod 256. */
const octets = (n: number) => Buffer.from(new Uint8Array(n).map((_, i) => (i * 131 + 7) % 256));

const TAILLE = 5 * 1048576 + 3;

// Without a size, the pieces are hashed in a worker as they come; with the
// right size, the file is read into one buffer and Web Crypto hashes it, no
// worker started; a stream longer than said goes on in a worker.
it.each([
  ['sans taille annoncée', undefined, 1],
  ['à la taille annoncée', TAILLE, 0],
  ['plus long qu’annoncé', TAILLE - 1048576, 1],
])('%s : empreinte comme Node, octets gardés dans un Blob', async (_cas, attendue, fils) => {
  const taille = TAILLE;
  const r = await page.evaluate(
    async ([n, tailleAttendue]) => {
      // Built at run time so the test runner does not rewrite the page's own import.
      const importer = new Function('u', 'return import(u)') as (u: string) => Promise<unknown>;
      const { lireEtHacher } = (await importer(
        '/security/empreinte-flux.ts',
      )) as typeof import('../web/security/empreinte-flux');
      let ouvriers = 0;
      const Origine = Worker;
      globalThis.Worker = class extends Origine {
        constructor(...a: ConstructorParameters<typeof Worker>) {
          super(...a);
          ouvriers++;
        }
      };
      const donnees = new Uint8Array(n).map((_, i) => (i * 131 + 7) % 256);
      try {
        const lu = await lireEtHacher(new Response(donnees).body!, {
          garderType: 'x/y',
          ...(tailleAttendue === null ? {} : { tailleAttendue }),
        });
        const garde = new Uint8Array(await lu.fichier!.arrayBuffer());
        const empreinteGarde = new Uint8Array(await crypto.subtle.digest('SHA-256', garde));
        return {
          ouvriers,
          empreinte: lu.empreinte,
          octets: lu.octets,
          type: lu.fichier!.type,
          empreinteGarde: Array.from(empreinteGarde, (o) => o.toString(16).padStart(2, '0')).join(
            '',
          ),
        };
      } finally {
        globalThis.Worker = Origine;
      }
    },
    [taille, attendue ?? null] as const,
  );
  const attendu = createHash('sha256').update(octets(taille)).digest('hex');
  expect(r).toEqual({
    ouvriers: fils,
    empreinte: attendu,
    octets: taille,
    type: 'x/y',
    empreinteGarde: attendu,
  });
});

it('rejette et libère le fil quand le flux est coupé', async () => {
  const message = await page.evaluate(async () => {
    const importer = new Function('u', 'return import(u)') as (u: string) => Promise<unknown>;
    const { lireEtHacher } = (await importer(
      '/security/empreinte-flux.ts',
    )) as typeof import('../web/security/empreinte-flux');
    const flux = new ReadableStream<Uint8Array>({
      type: 'bytes',
      start(c) {
        c.enqueue(new Uint8Array(3 << 20));
        c.error(new TypeError('coupure'));
      },
    });
    try {
      await lireEtHacher(flux, { garderType: 'x/y' });
      return 'lu en entier';
    } catch (erreur) {
      return String(erreur);
    }
  });
  expect(message).toBe('TypeError: coupure');
});

it('hache sur la page quand le fil séparé ne démarre pas', async () => {
  const taille = 3 * 1048576 + 1;
  const empreinte = await page.evaluate(async (n) => {
    const importer = new Function('u', 'return import(u)') as (u: string) => Promise<unknown>;
    const { lireEtHacher } = (await importer(
      '/security/empreinte-flux.ts',
    )) as typeof import('../web/security/empreinte-flux');
    const Origine = Worker;
    // A worker whose script fails as it loads, as a refused or missing file would.
    globalThis.Worker = class extends Origine {
      constructor() {
        super(URL.createObjectURL(new Blob(['throw new Error("absent")'])), { type: 'module' });
      }
    };
    try {
      const donnees = new Uint8Array(n).map((_, i) => (i * 131 + 7) % 256);
      return (await lireEtHacher(new Response(donnees).body!, { garderType: 'x/y' })).empreinte;
    } finally {
      globalThis.Worker = Origine;
    }
  }, taille);
  expect(empreinte).toBe(createHash('sha256').update(octets(taille)).digest('hex'));
});
