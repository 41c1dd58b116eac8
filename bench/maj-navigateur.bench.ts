// The update download without a host, in Chromium: a 100 MB package fetched
// from a loopback HTTPS server (certificate made here; Chromium is told to
// accept that one key only), read into one buffer of the manifest's size,
// hashed by Web Crypto at its end, kept in a Blob and saved through the
// bridge's browser rung (a download from a Blob address, as the app does),
// against the host's own path (curl and its streamed SHA-256) on the same
// server. The preventive backup and the journal are left out. The page's
// heap is sampled at every progress step, at the save and after it; the
// Blob's bytes live in the browser process.
// A plain read of the same response, bytes dropped, gives the floor the
// browser's network path sets. Figures only.
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { createHash, randomBytes, X509Certificate } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { it } from 'vitest';
import { lancerChromium } from '../e2e/harness';
import { demarrerServeurVite } from './serveur-vite';
import { CLE_ESSAI, signer } from '../web/mises-a-jour/manifeste-essai';

const RACINE = resolve(import.meta.dirname, '..');
const TAILLE = 100 * 1024 * 1024;
const ESSAIS = 5;

function mediane(valeurs: number[]): number {
  const triees = [...valeurs].sort((a, b) => a - b);
  return triees[Math.floor(triees.length / 2)];
}

it('mesure le téléchargement vérifié de 100 Mo dans Chromium face à l’hôte', async () => {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-bench-maj-nav-'));
  const tls = join(dossier, 'tls');
  execFileSync('bash', [join(RACINE, 'tests/maj-essai/certificat-essai.sh'), tls]);
  const certificat = readFileSync(join(tls, 'serveur.pem'));
  // Chromium accepts this server's key and nothing else it would not already.
  const spki = createHash('sha256')
    .update(new X509Certificate(certificat).publicKey.export({ type: 'spki', format: 'der' }))
    .digest('base64');
  const octets = Buffer.concat([Buffer.from('!<arch>\n', 'latin1'), randomBytes(TAILLE - 8)]);
  const empreinte = createHash('sha256').update(octets).digest('hex');
  const serveur = createServer(
    { cert: certificat, key: readFileSync(join(tls, 'serveur.key')) },
    (_requete, reponse) => {
      reponse.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Length': octets.length,
        'Access-Control-Allow-Origin': '*',
      });
      reponse.end(octets);
    },
  );
  await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', () => ok()));
  const adresse = serveur.address();
  const port = typeof adresse === 'object' && adresse ? adresse.port : 0;
  const url = `https://127.0.0.1:${port}/KALVOR_quorvane_v9.0.0.deb`;
  const { serveur: vite, adresse: adresseVite } = await demarrerServeurVite();
  const navigateur = await lancerChromium([
    '--enable-precise-memory-info',
    // Each run starts from a collected heap, not from the last run's file.
    '--js-flags=--expose-gc',
    `--ignore-certificate-errors-spki-list=${spki}`,
  ]);
  try {
    const page = await navigateur.newPage();
    // The save starts a real download, which the browser writes to disk after
    // the timed part: each trial waits for it, so it never runs into the next.
    const ecritures: Promise<void>[] = [];
    page.on('download', (telechargement) => {
      ecritures.push(telechargement.path().then(() => telechargement.delete()));
    });
    await page.goto(adresseVite);
    const manifeste = signer({
      ok: true,
      message: '',
      latest_version: '9.0.0',
      version_code: 900,
      slug: 'quorvane',
      statut_certification: 'CERTIFIEE_100_POURCENT',
      sha256_binaire: empreinte,
      platform: 'linux',
      download_url: url,
      size_bytes: TAILLE,
    });
    // The host's path on the same server, when the measuring program is built.
    const mesures = join(RACINE, process.env.KALVOR_BUILD ?? 'build', 'kalvor_mesures');
    const avecHote = existsSync(mesures);
    const navigateurMs: number[] = [];
    const lectureMs: number[] = [];
    const hoteMs: number[] = [];
    let tasMax = 0;
    let message = '';
    // Each trial runs the three paths back to back, so a busy moment of the
    // machine weighs on all of them alike.
    for (let i = 0; i < ESSAIS; i++) {
      if (avecHote) {
        const cible = join(dossier, `hote-${i}`);
        // Asynchronous: the server answering it runs in this same process.
        const { stdout: sortie } = await promisify(execFile)(mesures, [
          'telechargement',
          url,
          empreinte,
          join(tls, 'autorite.pem'),
          cible,
        ]);
        const duree = /duree_s=([0-9.e-]+)/.exec(sortie);
        if (duree) hoteMs.push(Number(duree[1]) * 1000);
        rmSync(cible, { recursive: true, force: true });
      }
      lectureMs.push(
        await page.evaluate(async (adresse) => {
          const debut = performance.now();
          const lecteur = (await fetch(adresse)).body!.getReader({ mode: 'byob' });
          let tampon = new Uint8Array(1 << 20);
          for (;;) {
            const { done, value } = await lecteur.read(tampon);
            if (done) break;
            tampon = new Uint8Array(value.buffer);
          }
          return performance.now() - debut;
        }, url),
      );
      const r = await page.evaluate(
        async ({ m, hote, cle }) => {
          // Built at run time so the test runner does not rewrite the page's own import.
          const importer = new Function('u', 'return import(u)') as (u: string) => Promise<unknown>;
          const maj = (await importer(
            '/mises-a-jour/installation.ts',
          )) as typeof import('../web/mises-a-jour/installation');
          const pont = (await importer('/bridge/index.ts')) as typeof import('../web/bridge');
          const tas = () =>
            (performance as unknown as { memory: { usedJSHeapSize: number } }).memory
              .usedJSHeapSize;
          (globalThis as { gc?: () => void }).gc?.();
          let max = tas();
          const debut = performance.now();
          const resultat = await maj.installerMiseAJour(
            m,
            () => {
              max = Math.max(max, tas());
            },
            {
              maj: { hotesAutorises: [hote], clesPubliques: [cle] },
              plateforme: 'linux',
              sauvegardePreventive: () => Promise.resolve({ ok: true, message: '' }),
              journaliser: () => Promise.resolve(),
              telechargerHote: null,
              enregistrerFichier: async (nom, type, fichier) => {
                max = Math.max(max, tas());
                const sauve = await pont.enregistrerFichierLocal(nom, type, fichier, true);
                max = Math.max(max, tas());
                return sauve;
              },
            },
          );
          return {
            ms: performance.now() - debut,
            tas: max,
            ok: resultat.ok,
            message: resultat.message,
          };
        },
        { m: manifeste, hote: `127.0.0.1:${port}`, cle: CLE_ESSAI },
      );
      if (!r.ok) message = r.message;
      navigateurMs.push(r.ms);
      tasMax = Math.max(tasMax, r.tas);
      await Promise.all(ecritures.splice(0));
    }

    const nav = mediane(navigateurMs);
    const liste = (l: number[]) => l.map((ms) => ms.toFixed(0)).join(', ');
    console.log(
      `navigateur : ${liste(navigateurMs)} ms ; lecture seule : ${liste(lectureMs)} ms ; hôte : ${liste(hoteMs)} ms`,
    );
    console.log(
      `--- Chemin navigateur (Chromium), 100 Mo en HTTPS local${message ? ` — ÉCHEC : ${message}` : ''}\n` +
        `navigateur : ${nav.toFixed(0)} ms (médiane de ${ESSAIS}) ; lecture seule du flux : ${mediane(lectureMs).toFixed(0)} ms ; tas JS max : ${(tasMax / 1048576).toFixed(1)} Mo (cible <= 2 x la taille du fichier, 200 Mo)\n` +
        (avecHote && hoteMs.length
          ? `hôte : ${mediane(hoteMs).toFixed(0)} ms ; rapport navigateur/hôte : ${(nav / mediane(hoteMs)).toFixed(2)} (cible <= 1.5)`
          : 'hôte : kalvor_mesures absent (make hote), pas de rapport'),
    );
  } finally {
    await navigateur.close();
    await vite.close();
    await new Promise<void>((ok) => serveur.close(() => ok()));
    rmSync(dossier, { recursive: true, force: true });
  }
});
