// Compares the two fallback PBKDF2-HMAC-SHA-256 packages with the platform's
// Web Crypto at the credential cost (600 000 iterations).
import { it } from 'vitest';
import { createSHA256, pbkdf2 as pbkdf2Wasm } from 'hash-wasm';
import { pbkdf2Async as pbkdf2Noble } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { webcrypto } from 'node:crypto';

const ITERATIONS = 600_000;
const MOT = new TextEncoder().encode('123456');
const SEL = new Uint8Array(16).fill(7);

async function mesurer(nom: string, calcul: () => Promise<unknown>): Promise<number> {
  const debut = performance.now();
  await calcul();
  const ms = performance.now() - debut;
  console.log(`pbkdf2 ${ITERATIONS} itérations | ${nom.padEnd(16)} | ${ms.toFixed(0)} ms`);
  return ms;
}

it('mesure PBKDF2-HMAC-SHA-256 à 600 000 itérations', async () => {
  // Warm-up so WebAssembly compilation and JIT do not count in the figures.
  await pbkdf2Wasm({
    password: MOT,
    salt: SEL,
    iterations: 1000,
    hashLength: 32,
    hashFunction: createSHA256(),
    outputType: 'binary',
  });
  await pbkdf2Noble(sha256, MOT, SEL, { c: 1000, dkLen: 32 });
  const natif = await mesurer('WebCrypto node', async () => {
    const cle = await webcrypto.subtle.importKey('raw', MOT, 'PBKDF2', false, ['deriveBits']);
    return webcrypto.subtle.deriveBits(
      { name: 'PBKDF2', hash: 'SHA-256', salt: SEL, iterations: ITERATIONS },
      cle,
      256,
    );
  });
  const wasm = await mesurer('hash-wasm', () =>
    pbkdf2Wasm({
      password: MOT,
      salt: SEL,
      iterations: ITERATIONS,
      hashLength: 32,
      hashFunction: createSHA256(),
      outputType: 'binary',
    }),
  );
  const noble = await mesurer('@noble/hashes', () =>
    pbkdf2Noble(sha256, MOT, SEL, { c: ITERATIONS, dkLen: 32, asyncTick: 50 }),
  );
  console.log(
    `pbkdf2 rapports | hash-wasm/natif ${(wasm / natif).toFixed(2)} | noble/natif ${(noble / natif).toFixed(2)} | noble/hash-wasm ${(noble / wasm).toFixed(2)}`,
  );
});
