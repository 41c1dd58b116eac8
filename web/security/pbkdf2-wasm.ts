// PBKDF2-HMAC-SHA-256 in WebAssembly, for pages without Web Crypto. The
// module is compiled once per page; every derivation gets its own instance,
// so derivations never share state and may run side by side, on the page
// (interleaved slices) or in workers (separate cores).
import base64Module from 'virtual:kalvor-pbkdf2-wasm';
import type { DemandeOuvrier, ReponseOuvrier } from './pbkdf2-ouvrier';
import {
  deriverAvecInstance,
  entreesAdmises,
  type ExportsPbkdf2,
  type OptionsDerivationWasm,
} from './pbkdf2-wasm-noyau';

/** About 25 ms of work on a phone between two yields. */
export const TRANCHE_ITERATIONS = 20_000;

let moduleCompile: Promise<WebAssembly.Module> | undefined;

function octetsModule(): Uint8Array<ArrayBuffer> {
  const binaire = atob(base64Module);
  const octets = new Uint8Array(new ArrayBuffer(binaire.length));
  for (let i = 0; i < binaire.length; i++) octets[i] = binaire.charCodeAt(i);
  return octets;
}

/** Compiled asynchronously: browsers refuse synchronous compiles of this size on the page. */
export function modulePbkdf2(): Promise<WebAssembly.Module> {
  moduleCompile ??= WebAssembly.compile(octetsModule());
  return moduleCompile;
}

async function instance(): Promise<ExportsPbkdf2> {
  const i = await WebAssembly.instantiate(await modulePbkdf2());
  return i.exports as unknown as ExportsPbkdf2;
}

/** A macrotask without the clamping of nested timers. */
function cederLaMain(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((r) => setTimeout(r, 0));
  return new Promise((resolve) => {
    const canal = new MessageChannel();
    canal.port1.onmessage = () => {
      canal.port1.close();
      resolve();
    };
    canal.port2.postMessage(null);
  });
}

export interface OptionsPbkdf2Wasm {
  /** Share of the work done, from 0 to 1, reported between slices. */
  surProgression?: (fraction: number) => void;
  tranche?: number;
}

/**
 * Derives on this thread, yielding between slices. Returns undefined when the
 * inputs exceed the module's buffers (the caller then takes another path).
 */
export async function pbkdf2Wasm(
  secret: Uint8Array,
  sel: Uint8Array,
  iterations: number,
  bits: number,
  options: OptionsPbkdf2Wasm = {},
): Promise<Uint8Array | undefined> {
  const e = await instance();
  if (!entreesAdmises(e, secret, sel)) return undefined;
  const opts: OptionsDerivationWasm = {
    tranche: options.tranche ?? TRANCHE_ITERATIONS,
    pause: async (faites, total) => {
      options.surProgression?.(faites / total);
      await cederLaMain();
    },
  };
  const resultat = await deriverAvecInstance(e, secret, sel, iterations, bits, opts);
  options.surProgression?.(1);
  return resultat;
}

export interface DemandeDerivation {
  secret: Uint8Array;
  sel: Uint8Array;
  iterations: number;
  bits: number;
}

function deriverDansOuvrier(module: WebAssembly.Module, d: DemandeDerivation): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const ouvrier = new Worker(new URL('./pbkdf2-ouvrier.ts', import.meta.url), { type: 'module' });
    const finir = () => ouvrier.terminate();
    ouvrier.onmessage = (ev: MessageEvent<ReponseOuvrier>) => {
      finir();
      if (ev.data.ok) resolve(ev.data.resultat);
      else reject(new Error(ev.data.erreur));
    };
    ouvrier.onerror = (ev) => {
      finir();
      reject(new Error(ev.message || 'Calcul interrompu.'));
    };
    const demande: DemandeOuvrier = { module, ...d };
    ouvrier.postMessage(demande);
  });
}

/**
 * Independent derivations side by side, one worker each (a first access
 * derives the new PIN and password hashes at once). Without workers they run
 * interleaved on the page. Results come back in the order asked.
 */
export async function pbkdf2WasmEnParallele(
  demandes: readonly DemandeDerivation[],
): Promise<Uint8Array[]> {
  if (typeof Worker !== 'function') {
    return Promise.all(
      demandes.map(async (d) => {
        const r = await pbkdf2Wasm(d.secret, d.sel, d.iterations, d.bits);
        if (!r) throw new Error('Secret ou sel trop long.');
        return r;
      }),
    );
  }
  const module = await modulePbkdf2();
  return Promise.all(demandes.map((d) => deriverDansOuvrier(module, d)));
}
