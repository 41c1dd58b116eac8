// Starts that always show something, through the real host: a port held by
// another program gives the next free one, printed in the link; a second
// start while the first runs opens the browser on the first one's link and
// ends with 0; a page whose host stopped says so in French.
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { createServer, type Server } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { cheminBinaire, demarrerHote, lancerChromium, portLibre, type HoteLance } from './harness';

const MESSAGE_FERME = "KALVOR Quorvane a été fermé. Relancez l'application pour continuer.";

let navigateur: Browser;
const aArreter: HoteLance[] = [];

beforeAll(async () => {
  navigateur = await lancerChromium();
}, 60000);

afterAll(async () => {
  await navigateur?.close();
  for (const h of aArreter) await h.arreter();
});

async function ecouter(port: number): Promise<Server> {
  return await new Promise((ok, ko) => {
    const serveur = createServer();
    serveur.once('error', ko);
    serveur.listen(port, '127.0.0.1', () => ok(serveur));
  });
}

it('un port tenu par un autre programme laisse le suivant, annoncé dans le lien', async () => {
  const port = await portLibre();
  const occupant = await ecouter(port);
  try {
    const hote = await demarrerHote({
      reprise: {
        dossierTemporaire: mkdtempSync(join(tmpdir(), 'kalvor-e2e-port-')),
        port,
        jeton: 'e2eport0123456789',
      },
    });
    aArreter.push(hote);
    const annonce = new URL(hote.url);
    expect(Number(annonce.port)).not.toBe(port);
    const page = await navigateur.newPage();
    await page.goto(hote.url);
    await page.getByTestId('champ-identifiant').waitFor();
    await page.close();
  } finally {
    occupant.close();
  }
}, 120000);

it('un second lancement ouvre le navigateur sur le premier et se termine par 0', async () => {
  const hote = await demarrerHote();
  aArreter.push(hote);
  // An opener that writes down what it was given instead of starting a browser.
  const outils = mkdtempSync(join(tmpdir(), 'kalvor-e2e-ouvreur-'));
  const ouvert = join(outils, 'ouvert.txt');
  writeFileSync(join(outils, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${ouvert}'\n`);
  chmodSync(join(outils, 'xdg-open'), 0o755);
  const environnement: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: hote.dossierTemporaire,
    XDG_DATA_HOME: hote.dossierDonnees,
    PATH: `${outils}:${process.env.PATH ?? ''}`,
  };
  delete environnement.DISPLAY;
  delete environnement.WAYLAND_DISPLAY;
  delete environnement.KALVOR_JETON_IPC;
  const second = spawn(cheminBinaire(), ['--navigateur', '--port', String(hote.port)], {
    env: environnement,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let sortie = '';
  second.stdout.on('data', (m: Buffer) => (sortie += m.toString()));
  const code = await new Promise<number | null>((ok) => second.once('exit', ok));
  expect(code).toBe(0);
  expect(sortie).toContain('est déjà ouvert en mode navigateur');
  expect(existsSync(ouvert)).toBe(true);
  expect(readFileSync(ouvert, 'utf8').trim()).toBe(hote.url);
}, 120000);

it('la page dit en français que l’hôte a été fermé', async () => {
  const hote = await demarrerHote();
  const page = await navigateur.newPage();
  await page.goto(hote.url);
  await page.getByTestId('champ-identifiant').waitFor();
  await expect.poll(() => page.getByTestId('hote-ferme').count()).toBe(0);
  await hote.arreter();
  await expect
    .poll(() => page.getByTestId('hote-ferme').textContent(), { timeout: 20000 })
    .toBe(MESSAGE_FERME);
  await page.close();
}, 120000);

it('la page sans la clé nomme le bouton « Ouvrir » de la fenêtre, pas une ligne de console', async () => {
  const hote = await demarrerHote();
  aArreter.push(hote);
  const page = await navigateur.newPage();
  await page.goto(hote.adresse);
  const texte = await page.locator('body').innerText();
  expect(texte).toContain('Accès réservé');
  expect(texte).toContain('« Ouvrir »');
  expect(texte).toContain('menu des applications');
  await page.close();
}, 120000);
