// The application's pages served by Vite's development server, for the
// benchmarks that drive the web code in Chromium without the host.
import { fileURLToPath } from 'node:url';
import { createServer, type ViteDevServer } from 'vite';

export async function demarrerServeurVite(): Promise<{ serveur: ViteDevServer; adresse: string }> {
  const serveur = await createServer({
    configFile: fileURLToPath(new URL('../vite.config.ts', import.meta.url)),
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    logLevel: 'error',
  });
  await serveur.listen();
  return { serveur, adresse: serveur.resolvedUrls?.local[0] ?? '' };
}
