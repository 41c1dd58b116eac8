// Team screen figures: the QR Code of an invitation link, and the journal
// screen over 100,000 entries in Chromium's real IndexedDB (the 80 newest
// read through the time index, then the whole chain checked in slices, with
// the longest time the page went without painting). Figures only.
import { createServer, type Server } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { it } from 'vitest';
import { build } from 'vite';
import { lancerChromium } from '../e2e/harness';
import { qrCodeSvg } from '../web/security';
import { pluginPbkdf2Wasm } from '../web/security/wasm/plugin-vite';

const ENTREES_JOURNAL = Number(process.env.KALVOR_BANC_ENTREES_JOURNAL ?? 100_000);
const REPETITIONS_QR = 500;
const REPETITIONS_JOURNAL = 3;

/** What journal-ecran.page.ts puts on the window. */
interface Banc {
  remplir(nombre: number): Promise<void>;
  mesurer(): Promise<Record<string, number | string>>;
  alterer(position: number): Promise<string>;
}

const mediane = (t: number[]): number => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];

it('mesure le QR Code d’un lien de 150 octets', () => {
  const lien =
    `http://192.168.100.200:47820/rejoindre-equipe?invite=123456&x=${'a'.repeat(150)}`.slice(
      0,
      150,
    );
  for (let i = 0; i < 50; i++) qrCodeSvg(lien, 200);
  const durees: number[] = [];
  for (let i = 0; i < REPETITIONS_QR; i++) {
    const debut = performance.now();
    qrCodeSvg(lien, 200);
    durees.push(performance.now() - debut);
  }
  console.log(
    `équipe | qrCodeSvg, lien de 150 octets (version 7) | médiane ${mediane(durees).toFixed(3)} ms (cible ≤ 2 ms)`,
  );
});

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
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

it('mesure l’écran du journal sur 100 000 entrées', async () => {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-banc-journal-'));
  const { serveur, url } = await (async () => {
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
          entry: resolve(import.meta.dirname, 'journal-ecran.page.ts'),
          formats: ['es'],
          fileName: () => 'page.js',
        },
      },
    });
    writeFileSync(
      join(dossier, 'index.html'),
      '<!doctype html><meta charset="utf-8"><title>…</title><script type="module" src="./page.js"></script>',
    );
    return await servir(dossier);
  })();
  const navigateur = await lancerChromium();
  try {
    const page = await navigateur.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.title === 'pret');
    const debut = performance.now();
    await page.evaluate(
      (n) => (window as unknown as { banc: Banc }).banc.remplir(n),
      ENTREES_JOURNAL,
    );
    const remplissage = performance.now() - debut;
    const mesures: Record<string, number | string>[] = [];
    for (let i = 0; i < REPETITIONS_JOURNAL; i++) {
      mesures.push(await page.evaluate(() => (window as unknown as { banc: Banc }).banc.mesurer()));
    }
    const m = (cle: string): number => mediane(mesures.map((x) => x[cle] as number));
    // An entry deep in the journal: the check must name that very position.
    const position = Math.floor(ENTREES_JOURNAL * 0.6);
    const alteration = await page.evaluate(
      (p) => (window as unknown as { banc: Banc }).banc.alterer(p),
      position,
    );
    console.log(
      [
        `équipe | journal de ${ENTREES_JOURNAL} entrées (Chromium, IndexedDB réelle, médiane de ${REPETITIONS_JOURNAL}) :`,
        `  remplissage du journal (préparation) : ${Math.round(remplissage)} ms`,
        `  lecture des ${mesures[0].lignes} plus récentes par l'index : ${m('lectureMs').toFixed(1)} ms (cible d'ouverture ≤ 100 ms)`,
        `  vérification de l'écran (fil séparé) : ${Math.round(m('ouvrierMs'))} ms, ${mesures[0].resultatOuvrier} (cible ≤ 2 000 ms)`,
        `    plus long intervalle sans image : ${Math.round(m('pireImageOuvrierMs'))} ms ; plus longue tâche longue : ${Math.round(m('pireTacheOuvrierMs'))} ms (cible ≤ 50 ms)`,
        `  même vérification par tranches sur le fil principal : ${Math.round(m('verificationMs'))} ms, ${mesures[0].resultat}`,
        `  dont lecture par pages seule : ${Math.round(m('lecturePagesMs'))} ms ; hachage seul : ${Math.round(m('hachageMs'))} ms (une empreinte JavaScript par entrée), ${Math.round(m('hachageLotsMs'))} ms (WebAssembly par lots de 500, comme le fil séparé)`,
        `  référence de la machine : toute la table en une lecture : ${Math.round(m('lectureBlocMs'))} ms`,
        `    plus long intervalle sans image : ${Math.round(m('pireImageMs'))} ms ; plus longue tâche longue : ${Math.round(m('pireTacheLongueMs'))} ms`,
        `  entrée ${position} modifiée, vérification de l'écran : ${alteration}`,
      ].join('\n'),
    );
  } finally {
    await navigateur.close();
    serveur.close();
    rmSync(dossier, { recursive: true, force: true });
  }
});
