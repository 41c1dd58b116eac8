import { defineConfig } from 'vitest/config';

// End-to-end tests drive Debian's Chromium against the real host in browser mode.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 180000,
    hookTimeout: 180000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});
