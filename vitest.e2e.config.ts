import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// End-to-end tests drive Debian's Chromium against the real host in browser mode.
export default defineConfig({
  // The page's modules that e2e files share read the deployment as the page does.
  resolve: {
    alias: { '@deploiement': fileURLToPath(new URL('./deploiement.json', import.meta.url)) },
  },
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 180000,
    hookTimeout: 180000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});
