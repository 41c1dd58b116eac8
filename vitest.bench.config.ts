import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import { pluginPbkdf2Wasm } from './web/security/wasm/plugin-vite';

// Benchmarks print their figures; they assert no time.
export default defineConfig({
  plugins: [pluginPbkdf2Wasm()],
  // The shipped deployment settings, as the page build reads them.
  resolve: {
    alias: { '@deploiement': fileURLToPath(new URL('./deploiement.json', import.meta.url)) },
  },
  test: {
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 900000,
    hookTimeout: 300000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});
