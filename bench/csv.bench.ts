// CSV figures in Chromium's real IndexedDB: preview and import of a 2 000-line
// file with one bad line in ten (half updating stored players, half adding),
// against the previous import of the same bytes in the same run; and the
// export of 10 000 records with formula-guarded cells against the previous
// export. The previous path lives in csv-ancien.ts only. Figures only.
import { createServer, type Server } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { it } from 'vitest';
import { build } from 'vite';
import { lancerChromium } from '../e2e/harness';
import { pluginPbkdf2Wasm } from '../web/security/wasm/plugin-vite';

const LIGNES = 2_000;
const DEJA_STOCKEES = 1_000;
const TOURS_IMPORT = 5;
const FICHES_EXPORT = 10_000;
const TOURS_EXPORT = 31;

interface Banc {
  mesurerImport(
    lignes: number,
    dejaStockees: number,
  ): Promise<{
    apercuMs: number;
    importMs: number;
    ancienMs: number;
    ecrites: number;
    refusees: number;
    ecritesAncien: number;
  }>;
  mesurerExport(
    nombre: number,
    repetitions: number,
  ): { actuel: number[]; ancien: number[]; caracteres: number };
}

const mediane = (t: number[]): number => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

function servir(dossier: string): Promise<{ serveur: Server; url: string }> {
  const serveur = createServer((req, res) => {
    const nom = (req.url ?? '/').split('?')[0].replace(/^\/+/, '') || 'index.html';
    const chemin = resolve(dossier, nom);
    if (!chemin.startsWith(dossier)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const corps = readFileSync(chemin);
      res.writeHead(200, { 'content-type': TYPES[extname(chemin)] ?? 'application/octet-stream' });
      res.end(corps);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok) =>
    serveur.listen(0, '127.0.0.1', () => {
      const adresse = serveur.address();
      const port = typeof adresse === 'object' && adresse ? adresse.port : 0;
      ok({ serveur, url: `http://127.0.0.1:${port}/` });
    }),
  );
}

it('mesure l’aperçu et l’import CSV de 2 000 lignes, et l’export de 10 000 fiches', async () => {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-banc-csv-'));
  await build({
    configFile: false,
    logLevel: 'warn',
    plugins: [pluginPbkdf2Wasm()],
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir: dossier,
      emptyOutDir: false,
      minify: true,
      lib: {
        entry: resolve(import.meta.dirname, 'csv.page.ts'),
        formats: ['es'],
        fileName: () => 'page.js',
      },
    },
  });
  writeFileSync(
    join(dossier, 'index.html'),
    '<!doctype html><meta charset="utf-8"><title>…</title><script type="module" src="./page.js"></script>',
  );
  const { serveur, url } = await servir(dossier);
  const navigateur = await lancerChromium();
  try {
    const page = await navigateur.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.title === 'pret');
    const banc = (fonction: string, ...args: number[]) =>
      page.evaluate(
        ([f, a]) =>
          (window as unknown as { banc: Record<string, (...x: number[]) => unknown> }).banc[f](
            ...a,
          ),
        [fonction, args] as const,
      );
    // A first round warms the page's code and the store up; it is not counted.
    await banc('mesurerImport', LIGNES, DEJA_STOCKEES);
    const tours: Awaited<ReturnType<Banc['mesurerImport']>>[] = [];
    for (let i = 0; i < TOURS_IMPORT; i += 1) {
      tours.push(
        (await banc('mesurerImport', LIGNES, DEJA_STOCKEES)) as Awaited<
          ReturnType<Banc['mesurerImport']>
        >,
      );
    }
    await banc('mesurerExport', FICHES_EXPORT, 3);
    const exportation = (await banc('mesurerExport', FICHES_EXPORT, TOURS_EXPORT)) as ReturnType<
      Banc['mesurerExport']
    >;

    const ancien = mediane(tours.map((t) => t.ancienMs));
    const apercu = mediane(tours.map((t) => t.apercuMs));
    const total = mediane(tours.map((t) => t.importMs));
    const actuelExport = mediane(exportation.actuel);
    const ancienExport = mediane(exportation.ancien);
    console.log(
      [
        `csv | import de ${LIGNES} lignes (${tours[0].refusees} refusées, ${tours[0].ecrites} écrites : mises à jour et ajouts) dans ${DEJA_STOCKEES} fiches (Chromium, IndexedDB réelle, médiane de ${TOURS_IMPORT}) :`,
        `  import précédent des mêmes octets (${tours[0].ecritesAncien} créations, sans contrôle) : ${ancien.toFixed(0)} ms (référence)`,
        `  jusqu'à l'aperçu : ${apercu.toFixed(0)} ms ; rapport ${(apercu / ancien).toFixed(2)}`,
        `  jusqu'à la fin de l'import (aperçu, nouveau calcul à la confirmation, lot journalisé) : ${total.toFixed(0)} ms ; rapport ${(total / ancien).toFixed(2)} (cible ≤ 1,5)`,
        `csv | export de ${FICHES_EXPORT} fiches (${(exportation.caracteres / 1e6).toFixed(1)} M caractères, cellules protégées des formules), médiane de ${TOURS_EXPORT} :`,
        `  export actuel : ${actuelExport.toFixed(1)} ms ; export précédent : ${ancienExport.toFixed(1)} ms ; rapport ${(actuelExport / ancienExport).toFixed(2)} (cible ≤ 1,2)`,
      ].join('\n'),
    );
  } finally {
    await navigateur.close();
    serveur.close();
    rmSync(dossier, { recursive: true, force: true });
  }
});
