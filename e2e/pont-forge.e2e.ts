// A page served by another program on another loopback port, in the same
// browser that holds the bridge's cookie (cookies ignore ports, so it rides
// along), posts host commands as a forger can: no-cors, a text/plain body
// and an HTML form. The bridge refuses them all and nothing is written; the
// same command from the bridge's own page does write, so the check is what
// stopped the forgeries.
import { existsSync, readdirSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

interface PontHote {
  invoke(commande: string, argumentsCommande?: Record<string, unknown>): Promise<unknown>;
}

let hote: HoteLance;
let navigateur: Browser;
let autre: Server;
let portAutre = 0;
let recues = 0;

const DOSSIER_APP = 'KALVOR Quorvane';

function commande(nomFichier: string): string {
  return JSON.stringify({
    commande: 'enregistrer_fichier_local',
    arguments: {
      dossierApp: DOSSIER_APP,
      nomFichier,
      contenuBase64: Buffer.from('forge').toString('base64'),
      ouvrirApres: false,
    },
  });
}

/**
 * The other program's page: three forgeries, then a title that says they
 * are done. The form's text/plain body reads `name=value`, which the field
 * makes into the same JSON command.
 */
function pageForgee(portPont: number): string {
  const route = `http://127.0.0.1:${portPont}/__hote/commande`;
  return `<!doctype html><html><head><meta charset="utf-8"><title>attente</title></head><body>
<form id="f" method="POST" action="${route}" enctype="text/plain" target="cadre">
<input name='${commande('forme.txt').slice(0, -1)},"x":"' value='"}'></form>
<iframe name="cadre" id="cadre"></iframe>
<script>
(async () => {
  const envoyer = (corps, type) => fetch(${JSON.stringify(route)}, {
    method: 'POST', mode: 'no-cors', credentials: 'include',
    headers: type ? { 'Content-Type': type } : {}, body: corps,
  }).catch(() => null);
  await envoyer(${JSON.stringify(commande('sans-cors.txt'))}, 'text/plain');
  await envoyer(${JSON.stringify(commande('sans-type.txt'))}, '');
  await new Promise((fini) => {
    document.getElementById('cadre').addEventListener('load', fini, { once: true });
    document.getElementById('f').submit();
  });
  document.title = 'fini';
})();
</script></body></html>`;
}

function fichiersEcrits(): string[] {
  const dossier = join(hote.dossierDocuments, DOSSIER_APP);
  return existsSync(dossier) ? readdirSync(dossier) : [];
}

beforeAll(async () => {
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  autre = createServer((_requete, reponse) => {
    recues += 1;
    reponse.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    reponse.end(pageForgee(hote.port));
  });
  await new Promise<void>((pret) => autre.listen(0, '127.0.0.1', pret));
  portAutre = (autre.address() as AddressInfo).port;
});

afterAll(async () => {
  await navigateur?.close();
  await new Promise((fini) => autre?.close(fini));
  await hote?.arreter();
});

it('une page d’un autre port ne fait pas écrire le pont', async () => {
  const contexte = await navigateur.newContext();
  // The user has the application open: the browser holds its cookie.
  const propre = await contexte.newPage();
  await propre.goto(hote.url);
  await propre.waitForFunction(() => '__KALVOR_HOTE__' in window);

  const forge = await contexte.newPage();
  await forge.goto(`http://127.0.0.1:${portAutre}/`);
  await forge.waitForFunction(() => document.title === 'fini', undefined, { timeout: 20000 });
  expect(recues).toBeGreaterThan(0);
  expect(fichiersEcrits()).toEqual([]);

  // The bridge's own page, in the same browser, writes the same command.
  const chemin = await propre.evaluate(async () => {
    const pont = (window as unknown as { __KALVOR_HOTE__: PontHote }).__KALVOR_HOTE__;
    return await pont.invoke('enregistrer_fichier_local', {
      dossierApp: 'KALVOR Quorvane',
      nomFichier: 'propre.txt',
      contenuBase64: btoa('propre'),
      ouvrirApres: false,
    });
  });
  expect(String(chemin)).toContain('propre.txt');
  expect(fichiersEcrits()).toEqual(['propre.txt']);
  await contexte.close();
});
