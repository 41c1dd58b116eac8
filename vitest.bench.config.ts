import { defineConfig } from 'vitest/config';

// Benchmarks print their figures; they assert no time.
export default defineConfig({
  test: {
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 900000,
    hookTimeout: 300000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});
