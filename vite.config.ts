import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { pluginPbkdf2Wasm } from './web/security/wasm/plugin-vite';

const racineWeb = fileURLToPath(new URL('./web', import.meta.url));
const sortie = fileURLToPath(new URL('./dist', import.meta.url));
// The deployment settings the page is built with: the shipped ones, or with
// `--mode deploiement-essai` those of the test program.
const deploiements: Record<string, string> = {
  production: fileURLToPath(new URL('./deploiement.json', import.meta.url)),
  essai: fileURLToPath(new URL('./tests/maj-essai/deploiement-essai.json', import.meta.url)),
};

export default defineConfig(({ mode }) => ({
  root: racineWeb,
  publicDir: 'public',
  base: '/',
  plugins: [react(), pluginPbkdf2Wasm()],
  resolve: {
    alias: {
      '@deploiement': mode === 'deploiement-essai' ? deploiements.essai : deploiements.production,
    },
  },
  // Module workers can split chunks, so the PDF worker fetches the library as
  // its own pdfmake-<hash>.js and vfs_fonts-<hash>.js files on first use.
  worker: { format: 'es' },
  build: {
    outDir: sortie,
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
  preview: { host: '127.0.0.1', port: 4173, strictPort: false },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['web/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    testTimeout: 60000,
    passWithNoTests: true,
  },
}));
