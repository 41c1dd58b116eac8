// Opening figures, measured in Chromium against the real host in browser
// mode: host start, page to an interactive PIN screen, PIN "OK" to home
// (key derivation excluded), the first module opened from the side bar,
// PBKDF2 native against the fallback, and the JavaScript loaded at start;
// with KALVOR_BENCH_DOSSIER_WEB_REFERENCE, the page figures of a previous
// build beside them. Prints figures; asserts no time.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { it } from 'vitest';
import { build } from 'vite';
import type { Page } from 'playwright-core';
import { demarrerHote, lancerChromium } from '../e2e/harness';
import { pluginPbkdf2Wasm } from '../web/security/wasm/plugin-vite';

const RACINE = resolve(import.meta.dirname, '..');
const ESSAIS = 5;
const PIN = '246810';

const mediane = (v: number[]): number => {
  const t = [...v].sort((a, b) => a - b);
  return t.length % 2 ? t[(t.length - 1) / 2] : (t[t.length / 2 - 1] + t[t.length / 2]) / 2;
};
const ms = (n: number): string => `${n.toFixed(0)} ms`;

async function construireWeb(): Promise<string> {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-bench-shell-'));
  // The test runner sets NODE_ENV to "test", under which Vite builds React's
  // development bundle: the figures are for the shipped one.
  const environnement = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({
      configFile: join(RACINE, 'vite.config.ts'),
      logLevel: 'silent',
      build: { outDir: dossier, emptyOutDir: true },
    });
  } finally {
    process.env.NODE_ENV = environnement;
  }
  return dossier;
}

/** A page that exposes the credential derivation with both providers. */
async function construirePageCrypto(): Promise<string> {
  const source = mkdtempSync(join(tmpdir(), 'kalvor-bench-crypto-src-'));
  const sortie = mkdtempSync(join(tmpdir(), 'kalvor-bench-crypto-'));
  writeFileSync(
    join(source, 'index.html'),
    '<!doctype html><html><body><script type="module" src="./entree.ts"></script></body></html>',
  );
  writeFileSync(
    join(source, 'entree.ts'),
    `import { deriverEmpreinte, depuisHex, fournisseurNatif, fournisseurSecours } from ${JSON.stringify(join(RACINE, 'web/security/crypto.ts'))};
import { createSHA256, pbkdf2 } from ${JSON.stringify(join(RACINE, 'node_modules/hash-wasm/dist/index.esm.js'))};
(window as unknown as Record<string, unknown>).kalvorBench = {
  natif: (s: string, sel: string, n: number) => deriverEmpreinte(s, sel, n, fournisseurNatif(crypto.subtle)),
  secours: (s: string, sel: string, n: number) => deriverEmpreinte(s, sel, n, fournisseurSecours),
  wasm: (s: string, sel: string, n: number) =>
    pbkdf2({ password: s, salt: depuisHex(sel), iterations: n, hashLength: 32, hashFunction: createSHA256(), outputType: 'hex' }),
};`,
  );
  await build({
    root: source,
    configFile: false,
    logLevel: 'silent',
    plugins: [pluginPbkdf2Wasm()],
    build: { outDir: sortie, emptyOutDir: true },
  });
  rmSync(source, { recursive: true, force: true });
  return sortie;
}

async function attendrePinInteractif(page: Page): Promise<void> {
  await page.waitForFunction(() => {
    const champ = document.querySelector<HTMLInputElement>('[data-testid="login-pin"]');
    return champ !== null && !champ.disabled && document.activeElement === champ;
  });
}

/** Figures of one page build, measured on one host. */
interface MesuresPage {
  versPin: number[];
  versAccueil: number[];
  /** The same, to home's first commit in the page rather than to its mount effect. */
  versAccueilDom: number[];
  versModule: number[];
  octetsJs: number;
  octetsJsGzip: number;
  pdfAuDemarrage: boolean;
}

/** Clicks the side bar's first module and waits, inside the page, for its list read in full. */
async function ouvrirPremierModule(page: Page): Promise<number> {
  return await page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        const debut = performance.now();
        const pret = (): boolean =>
          document.querySelector('[data-testid="module-module1"][data-complet="oui"]') !== null;
        const observateur = new MutationObserver(() => {
          if (!pret()) return;
          observateur.disconnect();
          resolve(performance.now() - debut);
        });
        observateur.observe(document.body, {
          subtree: true,
          childList: true,
          attributes: true,
          attributeFilter: ['data-complet'],
        });
        document.querySelector<HTMLElement>('[data-testid="nav-module1"]')?.click();
      }),
  );
}

async function mesurerPage(
  navigateur: Awaited<ReturnType<typeof lancerChromium>>,
  dossierWeb: string,
): Promise<MesuresPage> {
  const hote = await demarrerHote({ dossierWeb });
  const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const premiere = await contexte.newPage();
    await premiere.goto(hote.url);
    await premiere.getByTestId('champ-pin').fill(PIN);
    await premiere.getByTestId('champ-pin-confirmation').fill(PIN);
    await premiere.getByTestId('bouton-creer-proprietaire').click();
    await premiere.getByTestId('btn-code-secours-note').click({ timeout: 60000 });
    await premiere.getByTestId('ecran-accueil').waitFor({ timeout: 60000 });

    const m: MesuresPage = {
      versPin: [],
      versAccueil: [],
      versAccueilDom: [],
      versModule: [],
      octetsJs: 0,
      octetsJsGzip: 0,
      pdfAuDemarrage: false,
    };
    for (let i = 0; i < ESSAIS; i += 1) {
      // A new page has no session storage: it opens on the PIN screen.
      const page = await contexte.newPage();
      // An effect runs after the browser may have painted; the commit is what the user sees.
      await page.addInitScript(() => {
        const w = window as unknown as { kalvorAccueilDom?: number };
        new MutationObserver(() => {
          if (w.kalvorAccueilDom !== undefined) return;
          if (document.querySelector('[data-testid="ecran-accueil"]')) {
            w.kalvorAccueilDom = performance.now();
          }
        }).observe(document, { subtree: true, childList: true });
      });
      const scripts: Promise<Buffer>[] = [];
      page.on('response', (r) => {
        if (r.request().resourceType() === 'script') {
          if (/pdfmake|vfs_fonts/.test(r.url())) m.pdfAuDemarrage = true;
          scripts.push(r.body());
        }
      });
      await page.goto(hote.url);
      await attendrePinInteractif(page);
      // Measured inside the page from the start of navigation, so the driver's polling does not count.
      m.versPin.push(
        await page.evaluate(
          () => performance.getEntriesByName('kalvor-pin-interactif')[0].startTime,
        ),
      );
      if (i === 0) {
        const corps = await Promise.all(scripts);
        m.octetsJs = corps.reduce((n, b) => n + b.length, 0);
        m.octetsJsGzip = corps.reduce((n, b) => n + gzipSync(b, { level: 9 }).length, 0);
      }
      for (const chiffre of PIN) {
        await page
          .getByTestId('clavier-pin-tactile')
          .getByRole('button', { name: chiffre, exact: true })
          .click();
      }
      await page.getByTestId('clavier-pin-tactile').getByRole('button', { name: 'OK' }).click();
      await page.getByTestId('ecran-accueil').waitFor({ timeout: 60000 });
      const [effet, dom] = await page.evaluate(() => {
        const [v] = performance.getEntriesByName('kalvor-pin-verifie');
        const [a] = performance.getEntriesByName('kalvor-accueil-affiche');
        const d = (window as unknown as { kalvorAccueilDom: number }).kalvorAccueilDom;
        return [a.startTime - v.startTime, d - v.startTime];
      });
      m.versAccueil.push(effet);
      m.versAccueilDom.push(dom);
      m.versModule.push(await ouvrirPremierModule(page));
      await page.close();
    }
    return m;
  } finally {
    await contexte.close();
    await hote.arreter();
  }
}

/** Median of the current build against the reference's, as "x ms (réf. y ms, ratio r)". */
function comparer(actuel: number[], reference: number[] | undefined): string {
  const a = mediane(actuel);
  if (!reference) return ms(a);
  const r = mediane(reference);
  return `${ms(a)} (réf. ${ms(r)}, rapport ${(a / r).toFixed(2)})`;
}

it('mesure l’ouverture de l’application', async () => {
  const dossierWeb = process.env.KALVOR_E2E_DOSSIER_WEB ?? (await construireWeb());
  // A previous page build (for instance the main branch's `dist/`) to compare
  // with, measured in the same run on the same host build.
  const dossierReference = process.env.KALVOR_BENCH_DOSSIER_WEB_REFERENCE;
  const dossierCrypto = await construirePageCrypto();
  const navigateur = await lancerChromium();
  try {
    // Host start: process spawn to its announced address.
    const demarrages: number[] = [];
    for (let i = 0; i < ESSAIS; i += 1) {
      const debut = performance.now();
      const h = await demarrerHote({ dossierWeb });
      demarrages.push(performance.now() - debut);
      await h.arreter();
    }

    // Rounds alternate between the two builds so that a machine busy for a
    // while weighs on both alike.
    const mesures: MesuresPage[] = [];
    const mesuresReference: MesuresPage[] = [];
    for (let tour = 0; tour < (dossierReference ? 2 : 1); tour += 1) {
      if (dossierReference) mesuresReference.push(await mesurerPage(navigateur, dossierReference));
      mesures.push(await mesurerPage(navigateur, dossierWeb));
    }
    const fusion = (liste: MesuresPage[]): MesuresPage | undefined =>
      liste.length === 0
        ? undefined
        : {
            ...liste[0],
            versPin: liste.flatMap((m) => m.versPin),
            versAccueil: liste.flatMap((m) => m.versAccueil),
            versAccueilDom: liste.flatMap((m) => m.versAccueilDom),
            versModule: liste.flatMap((m) => m.versModule),
          };
    const actuel = fusion(mesures)!;
    const reference = fusion(mesuresReference);
    const n = actuel.versPin.length;

    const hoteCrypto = await demarrerHote({ dossierWeb: dossierCrypto });
    const page = await navigateur.newPage();
    await page.goto(hoteCrypto.url);
    await page.waitForFunction(() => 'kalvorBench' in window);
    const [natif, secours, identiques, wasm] = await page.evaluate(async () => {
      const b = (
        window as unknown as {
          kalvorBench: Record<string, (s: string, sel: string, n: number) => Promise<string>>;
        }
      ).kalvorBench;
      const sel = '0f'.repeat(16);
      await b.natif('123456', sel, 1000);
      await b.secours('123456', sel, 1000);
      let t = performance.now();
      const a = await b.natif('123456', sel, 600000);
      const tNatif = performance.now() - t;
      t = performance.now();
      const c = await b.secours('123456', sel, 600000);
      const tSecours = performance.now() - t;
      await b.wasm('123456', sel, 1000);
      t = performance.now();
      const d = await b.wasm('123456', sel, 600000);
      return [tNatif, tSecours, a === c && c === d, performance.now() - t] as const;
    });
    await page.close();
    await hoteCrypto.arreter();

    console.log(
      `ouverture | démarrage de l'hôte (médiane de ${ESSAIS}) | ${ms(mediane(demarrages))}`,
    );
    console.log(
      `ouverture | page jusqu'au PIN interactif (médiane de ${n}) | ${comparer(actuel.versPin, reference?.versPin)}`,
    );
    console.log(
      `ouverture | hôte + page jusqu'au PIN (médianes cumulées) | ${ms(mediane(demarrages) + mediane(actuel.versPin))} (cible ≤ 800 ms)`,
    );
    console.log(
      `ouverture | PIN « OK » vérifié jusqu'à l'accueil, hors PBKDF2 (médiane de ${n}) | ${comparer(actuel.versAccueil, reference?.versAccueil)} (cible ≤ 150 ms)`,
    );
    console.log(
      `ouverture | PIN « OK » vérifié jusqu'à l'accueil dans la page (médiane de ${n}) | ${comparer(actuel.versAccueilDom, reference?.versAccueilDom)}`,
    );
    console.log(
      `ouverture | premier module depuis la barre latérale jusqu'à sa liste lue (médiane de ${n}) | ${comparer(actuel.versModule, reference?.versModule)}`,
    );
    console.log(
      `pbkdf2 600 000 dans Chromium | Web Crypto ${ms(natif)} | secours ${ms(secours)} | rapport ${(secours / natif).toFixed(2)} (cible ≤ 3) | résultats identiques : ${identiques ? 'oui' : 'NON'}`,
    );
    console.log(
      `pbkdf2 600 000 dans Chromium | pour comparaison, hash-wasm ${ms(wasm)} | rapport ${(wasm / natif).toFixed(2)}`,
    );
    const kio = (octets: number): string => `${(octets / 1024).toFixed(1)} Kio`;
    const ref = reference
      ? ` (réf. ${kio(reference.octetsJs)}, gzip ${kio(reference.octetsJsGzip)})`
      : '';
    console.log(
      `JavaScript chargé au démarrage | ${kio(actuel.octetsJs)} | gzip ${kio(actuel.octetsJsGzip)} (cible ≤ 200 Kio)${ref} | bibliothèque PDF chargée : ${actuel.pdfAuDemarrage ? 'OUI' : 'non'}`,
    );
  } finally {
    await navigateur.close();
    rmSync(dossierCrypto, { recursive: true, force: true });
    if (!process.env.KALVOR_E2E_DOSSIER_WEB) rmSync(dossierWeb, { recursive: true, force: true });
  }
});
