// PBKDF2-HMAC-SHA-256 at the credential cost (600 000 iterations) in
// Chromium, the engine of the phones: Web Crypto against the fallbacks a
// non-secure page can use — our WebAssembly module (whole loop compiled),
// hash-wasm (WebAssembly hash, loop in JavaScript) and @noble/hashes (pure
// JavaScript). The page is served on loopback, a secure context, so Web
// Crypto is there to compare with; the fallbacks do not depend on it.
import { it } from 'vitest';
import { createServer, type Server } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { AddressInfo } from 'node:net';
import { compilerPbkdf2Wasm } from '../web/security/wasm/plugin-vite';
import { lancerChromium } from '../e2e/harness';

const ITERATIONS = 600_000;
const RACINE = join(import.meta.dirname, '..');
const MODULE = compilerPbkdf2Wasm(join(RACINE, 'web/security/wasm/pbkdf2.c'));

// The page's driver slices the loop as web/security/pbkdf2-wasm.ts does
// (20 000 iterations per call, a MessageChannel yield between calls).
const PAGE = `<!doctype html><meta charset="utf-8"><script type="module">
import { pbkdf2Async } from '/noble/pbkdf2.js';
import { sha256 } from '/noble/sha2.js';
import { pbkdf2 as pbkdf2HashWasm, createSHA256 } from '/hash-wasm/index.esm.js';
const MOT = new TextEncoder().encode('123456');
const SEL = new Uint8Array(16).fill(7);
const octets = Uint8Array.from(atob(${JSON.stringify(MODULE.toString('base64'))}), (c) => c.charCodeAt(0));
const module = await WebAssembly.compile(octets);
const ceder = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
async function wasm(iterations) {
  const e = (await WebAssembly.instantiate(module)).exports;
  new Uint8Array(e.memory.buffer, e.adresse_secret(), MOT.length).set(MOT);
  e.preparer(MOT.length);
  new Uint8Array(e.memory.buffer, e.adresse_sel(), SEL.length).set(SEL);
  e.commencer_bloc(SEL.length, 1);
  for (let faites = 1; faites < iterations; ) {
    const n = Math.min(20000, iterations - faites);
    e.iterer(n); faites += n;
    if (faites < iterations) await ceder();
  }
  e.terminer_bloc();
  return new Uint8Array(e.memory.buffer, e.adresse_sortie(), 32).slice();
}
const ouvrierSource = URL.createObjectURL(new Blob([\`onmessage = async (ev) => {
  const { module, iterations, mot, sel } = ev.data;
  const e = (await WebAssembly.instantiate(module)).exports;
  new Uint8Array(e.memory.buffer, e.adresse_secret(), mot.length).set(mot);
  e.preparer(mot.length);
  new Uint8Array(e.memory.buffer, e.adresse_sel(), sel.length).set(sel);
  e.commencer_bloc(sel.length, 1);
  e.iterer(iterations - 1);
  e.terminer_bloc();
  postMessage(new Uint8Array(e.memory.buffer, e.adresse_sortie(), 32).slice());
};\`], { type: 'text/javascript' }));
function wasmOuvrier(iterations) {
  return new Promise((r) => {
    const o = new Worker(ouvrierSource);
    o.onmessage = (ev) => { o.terminate(); r(ev.data); };
    o.postMessage({ module, iterations, mot: MOT, sel: SEL });
  });
}
async function natif(iterations) {
  const cle = await crypto.subtle.importKey('raw', MOT, 'PBKDF2', false, ['deriveBits']);
  return new Uint8Array(await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: SEL, iterations }, cle, 256));
}
const candidats = {
  webcrypto: natif,
  wasm,
  'hash-wasm': (iterations) => pbkdf2HashWasm({ password: MOT, salt: SEL, iterations, hashLength: 32, hashFunction: createSHA256(), outputType: 'binary' }),
  noble: (iterations) => pbkdf2Async(sha256, MOT, SEL, { c: iterations, dkLen: 32, asyncTick: 25 }),
  'webcrypto x2': (iterations) => Promise.all([natif(iterations), natif(iterations)]).then((r) => r[0]),
  'wasm x2 workers': (iterations) => Promise.all([wasmOuvrier(iterations), wasmOuvrier(iterations)]).then((r) => r[0]),
};
window.mesurer = async (nom, iterations) => {
  const debut = performance.now();
  const r = await candidats[nom](iterations);
  return { ms: performance.now() - debut, hex: Array.from(r, (o) => o.toString(16).padStart(2, '0')).join('') };
};
window.pret = true;
</script>`;

function servir(): Promise<Server> {
  const fichiers: Record<string, string> = {
    '/noble/': join(RACINE, 'node_modules/@noble/hashes/'),
    '/hash-wasm/': join(RACINE, 'node_modules/hash-wasm/dist/'),
  };
  const serveur = createServer((req, res) => {
    const url = req.url ?? '/';
    if (url === '/') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(PAGE);
      return;
    }
    const prefixe = Object.keys(fichiers).find((p) => url.startsWith(p));
    const nom = prefixe ? url.slice(prefixe.length) : '';
    if (!prefixe || !/^[A-Za-z0-9_.-]+\.js$/.test(nom)) {
      res.writeHead(404).end();
      return;
    }
    res
      .writeHead(200, { 'content-type': 'text/javascript' })
      .end(readFileSync(join(fichiers[prefixe], nom)));
  });
  return new Promise((r) => serveur.listen(0, '127.0.0.1', () => r(serveur)));
}

it('mesure PBKDF2-HMAC-SHA-256 à 600 000 itérations dans Chromium', async () => {
  const serveur = await servir();
  const navigateur = await lancerChromium();
  try {
    const page = await navigateur.newPage();
    const port = (serveur.address() as AddressInfo).port;
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(() => (window as unknown as { pret?: boolean }).pret === true);
    const mesurer = (nom: string, iterations: number) =>
      page.evaluate(
        ([n, i]) =>
          (
            window as unknown as {
              mesurer(n: string, i: number): Promise<{ ms: number; hex: string }>;
            }
          ).mesurer(n, i),
        [nom, iterations] as const,
      );
    const noms = ['webcrypto', 'wasm', 'hash-wasm', 'noble', 'webcrypto x2', 'wasm x2 workers'];
    const medianes: Record<string, number> = {};
    let attendu = '';
    for (const nom of noms) {
      await mesurer(nom, 2000); // compilation and warm-up
      const temps: number[] = [];
      for (let i = 0; i < 3; i++) {
        const { ms, hex } = await mesurer(nom, ITERATIONS);
        attendu ||= hex;
        if (hex !== attendu) throw new Error(`${nom} ne donne pas le même résultat`);
        temps.push(ms);
      }
      medianes[nom] = temps.sort((a, b) => a - b)[1];
      console.log(
        `pbkdf2 Chromium ${ITERATIONS} | ${nom.padEnd(16)} | médiane ${medianes[nom].toFixed(0)} ms`,
      );
    }
    const natif = medianes.webcrypto;
    console.log(
      `pbkdf2 Chromium rapports | repli wasm ÷ Web Crypto ${(medianes.wasm / natif).toFixed(2)} (objectif ≤ 3)` +
        ` | hash-wasm ÷ Web Crypto ${(medianes['hash-wasm'] / natif).toFixed(2)}` +
        ` | noble ÷ Web Crypto ${(medianes.noble / natif).toFixed(2)}` +
        ` | 2 dérivations wasm en parallèle ÷ 1 seule ${(medianes['wasm x2 workers'] / medianes.wasm).toFixed(2)}`,
    );
  } finally {
    await navigateur.close();
    serveur.close();
  }
});
