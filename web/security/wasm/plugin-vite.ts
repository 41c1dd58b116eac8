// Build step, run by Vite and Vitest (never shipped): compiles pbkdf2.c for
// wasm32 with clang and wasm-ld, and hands the module to the page as base64
// text through a virtual import, so the binary is made from its source at
// every build and never stored in the tree.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

export const MODULE_PBKDF2_WASM = 'virtual:kalvor-pbkdf2-wasm';
const RESOLU = `\0${MODULE_PBKDF2_WASM}`;

export function compilerPbkdf2Wasm(source: string): Buffer {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-wasm-'));
  const sortie = join(dossier, 'pbkdf2.wasm');
  try {
    execFileSync(
      process.env.KALVOR_CLANG ?? 'clang',
      [
        '--target=wasm32',
        '-O3',
        '-nostdlib',
        '-fno-builtin',
        '-Wall',
        '-Wextra',
        '-Werror',
        '-Wl,--no-entry',
        '-Wl,--strip-all',
        '-o',
        sortie,
        source,
      ],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    );
    return readFileSync(sortie);
  } catch (erreur) {
    const detail = (erreur as { stderr?: Buffer }).stderr?.toString() ?? String(erreur);
    throw new Error(
      `Compilation WebAssembly de pbkdf2.c impossible (paquets Debian clang et lld requis) : ${detail}`,
    );
  } finally {
    rmSync(dossier, { recursive: true, force: true });
  }
}

export function pluginPbkdf2Wasm(): Plugin {
  const source = fileURLToPath(new URL('./pbkdf2.c', import.meta.url));
  return {
    name: 'kalvor-pbkdf2-wasm',
    resolveId(id) {
      return id === MODULE_PBKDF2_WASM ? RESOLU : undefined;
    },
    load(id) {
      if (id !== RESOLU) return undefined;
      this.addWatchFile(source);
      const base64 = compilerPbkdf2Wasm(source).toString('base64');
      return `export default ${JSON.stringify(base64)};`;
    },
  };
}
