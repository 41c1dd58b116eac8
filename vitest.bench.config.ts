import { defineConfig } from 'vitest/config';
import { pluginPbkdf2Wasm } from './web/security/wasm/plugin-vite';

// Benchmarks print their figures; they assert no time.
export default defineConfig({
  plugins: [pluginPbkdf2Wasm()],
  test: {
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 900000,
    hookTimeout: 300000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});
