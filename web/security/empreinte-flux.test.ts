import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { lireEtHacher } from './empreinte-flux';
import { hachageNoble, hachageWasm, type ExportsFlux } from './empreinte-flux-noyau';
import { modulePbkdf2 } from './pbkdf2-wasm';

const octets = (n: number): Uint8Array<ArrayBuffer> =>
  new Uint8Array(n).map((_, i) => (i * 131 + 7) % 256);
const sha256Node = (o: Uint8Array) => createHash('sha256').update(o).digest('hex');
const hex = (o: Uint8Array) => Buffer.from(o).toString('hex');

async function exportsWasm(): Promise<ExportsFlux> {
  const instance = await WebAssembly.instantiate(await modulePbkdf2());
  return instance.exports as unknown as ExportsFlux;
}

/** A Blob's bytes through FileReader, which jsdom has (its Blob has no arrayBuffer). */
function octetsDe(fichier: Blob): Promise<Uint8Array> {
  return new Promise((ok, ko) => {
    const lecteur = new FileReader();
    lecteur.onload = () => ok(new Uint8Array(lecteur.result as ArrayBuffer));
    lecteur.onerror = () => ko(lecteur.error);
    lecteur.readAsArrayBuffer(fichier);
  });
}

describe('SHA-256 en flux', () => {
  // Lengths around the 55/56-byte padding limit and the 64-byte block, and
  // pieces larger than the module's 256 KiB buffer.
  const longueurs = [0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 129, 300_001];
  const pieces = [1, 63, 64, 65, 262_145];

  it.each([
    ['WebAssembly', async () => hachageWasm(await exportsWasm())],
    ['JavaScript', () => Promise.resolve(hachageNoble())],
  ])('%s donne l’empreinte de Node pour toute découpe', async (_nom, creer) => {
    for (const n of longueurs) {
      const donnees = octets(n);
      for (const piece of pieces) {
        if (piece === 1 && n > 1000) continue;
        const h = await creer();
        for (let i = 0; i < n; i += piece) h.ajouter(donnees.subarray(i, i + piece));
        expect(hex(h.terminer()), `${n} octets par ${piece}`).toBe(sha256Node(donnees));
      }
    }
  });

  // A byte stream is read into reused buffers; another stream gives its own pieces.
  it.each([
    ['flux d’octets', (d: Uint8Array<ArrayBuffer>) => new Response(d).body!],
    [
      'flux de morceaux de 7 000 octets',
      (d: Uint8Array) =>
        new ReadableStream<Uint8Array>({
          start(c) {
            for (let i = 0; i < d.length; i += 7000) c.enqueue(d.slice(i, i + 7000));
            c.close();
          },
        }),
    ],
  ])('lit un %s : empreinte, taille, progression et fichier gardé', async (_nom, creer) => {
    const donnees = octets(2_500_003);
    const vus: number[] = [];
    const r = await lireEtHacher(creer(donnees), {
      garderType: 'application/octet-stream',
      surProgression: (n) => vus.push(n),
    });
    expect(r.empreinte).toBe(sha256Node(donnees));
    expect(r.octets).toBe(donnees.length);
    expect(vus.at(-1)).toBe(donnees.length);
    expect(r.fichier?.type).toBe('application/octet-stream');
    expect(hex(await octetsDe(r.fichier!))).toBe(hex(donnees));
  });

  describe('taille annoncée, lue dans un seul tampon', () => {
    afterEach(() => vi.restoreAllMocks());
    const flux7000 = (d: Uint8Array) =>
      new ReadableStream<Uint8Array>({
        start(c) {
          for (let i = 0; i < d.length; i += 7000) c.enqueue(d.slice(i, i + 7000));
          c.close();
        },
      });
    const envoyes = 2_500_003;
    // [case, announced size, stream, Web Crypto digests expected]
    it.each([
      ['exacte', envoyes, (d: Uint8Array<ArrayBuffer>) => new Response(d).body!, 1],
      [
        'plus grande que le flux',
        envoyes + 10,
        (d: Uint8Array<ArrayBuffer>) => new Response(d).body!,
        1,
      ],
      // More bytes than said: what was read goes on the streamed way, nothing lost.
      [
        'plus petite que le flux',
        1_000_000,
        (d: Uint8Array<ArrayBuffer>) => new Response(d).body!,
        0,
      ],
      ['flux qui n’est pas d’octets', envoyes, flux7000, 0],
    ])('%s : empreinte, taille, progression et fichier', async (_nom, taille, creer, digests) => {
      const digest = vi.spyOn(crypto.subtle, 'digest');
      const donnees = octets(envoyes);
      const vus: number[] = [];
      const r = await lireEtHacher(creer(donnees), {
        garderType: 'application/octet-stream',
        tailleAttendue: taille,
        surProgression: (n) => vus.push(n),
      });
      expect(r.empreinte).toBe(sha256Node(donnees));
      expect(r.octets).toBe(envoyes);
      expect(vus.at(-1)).toBe(envoyes);
      expect(hex(await octetsDe(r.fichier!))).toBe(hex(donnees));
      expect(digest).toHaveBeenCalledTimes(digests);
    });

    it('sans Web Crypto, hache en flux', async () => {
      vi.spyOn(globalThis, 'crypto', 'get').mockReturnValue(undefined as unknown as Crypto);
      const donnees = octets(300_001);
      const r = await lireEtHacher(new Response(donnees).body!, {
        garderType: 'x/y',
        tailleAttendue: donnees.length,
      });
      expect(r.empreinte).toBe(sha256Node(donnees));
      expect(hex(await octetsDe(r.fichier!))).toBe(hex(donnees));
    });

    it('sans mémoire pour le tampon entier, hache en flux', async () => {
      const donnees = octets(300_001);
      const Origine = ArrayBuffer;
      vi.stubGlobal(
        'ArrayBuffer',
        new Proxy(Origine, {
          construct: (cible, args: [number]) => {
            if (args[0] === donnees.length) throw new RangeError('Array buffer allocation failed');
            return Reflect.construct(cible, args) as object;
          },
        }),
      );
      const digest = vi.spyOn(crypto.subtle, 'digest');
      try {
        const r = await lireEtHacher(new Response(donnees).body!, {
          garderType: 'x/y',
          tailleAttendue: donnees.length,
        });
        expect(r.empreinte).toBe(sha256Node(donnees));
        expect(hex(await octetsDe(r.fichier!))).toBe(hex(donnees));
        expect(digest).not.toHaveBeenCalled();
      } finally {
        vi.unstubAllGlobals();
      }
    });

    it('rejette quand le flux échoue en route', async () => {
      let envoye = false;
      const flux = new ReadableStream({
        type: 'bytes',
        pull(c) {
          if (envoye) return c.error(new TypeError('network error'));
          envoye = true;
          c.enqueue(octets(10));
        },
      });
      await expect(lireEtHacher(flux, { garderType: 'x/y', tailleAttendue: 100 })).rejects.toThrow(
        'network error',
      );
    });
  });

  it('rejette quand le flux échoue', async () => {
    const flux = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(octets(10));
        c.error(new TypeError('network error'));
      },
    });
    await expect(lireEtHacher(flux)).rejects.toThrow('network error');
  });
});
