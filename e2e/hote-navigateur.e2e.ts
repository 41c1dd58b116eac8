// The host's browser mode in a real Chromium: the page reaches the command
// table through window.__KALVOR_HOTE__, the printed link trades its secret
// for an HttpOnly cookie, and the route refuses callers without the secret
// or with a foreign Host header.
import { readFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

interface PontHote {
  invoke(commande: string, argumentsCommande?: Record<string, unknown>): Promise<unknown>;
}

let hote: HoteLance;
let navigateur: Browser;

beforeAll(async () => {
  hote = await demarrerHote();
  navigateur = await lancerChromium();
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

async function appelBrut(entetes: Record<string, string>): Promise<number> {
  return await new Promise((ok, ko) => {
    const corps = JSON.stringify({ commande: 'etat_serveur_wifi', arguments: {} });
    const requete = request(
      {
        host: '127.0.0.1',
        port: hote.port,
        path: '/__hote/commande',
        method: 'POST',
        headers: {
          'Content-Length': Buffer.byteLength(corps),
          'Content-Type': 'application/json',
          ...entetes,
        },
      },
      (reponse) => {
        reponse.resume();
        ok(reponse.statusCode ?? 0);
      },
    );
    requete.on('error', ko);
    requete.end(corps);
  });
}

async function lireBrut(chemin: string): Promise<{ statut: number; corps: string }> {
  return await new Promise((ok, ko) => {
    const requete = request(
      { host: '127.0.0.1', port: hote.port, path: chemin, method: 'GET' },
      (reponse) => {
        let corps = '';
        reponse.setEncoding('utf8');
        reponse.on('data', (m: string) => (corps += m));
        reponse.on('end', () => ok({ statut: reponse.statusCode ?? 0, corps }));
      },
    );
    requete.on('error', ko);
    requete.end();
  });
}

describe('mode navigateur de l’hôte', () => {
  it('le lien imprimé pose un cookie invisible et mène à l’adresse nue', async () => {
    expect(hote.url).toBe(`${hote.adresse}?jeton=${hote.jeton}`);
    const sansCookie = await lireBrut('/');
    expect(sansCookie.statut).toBe(401);
    expect(sansCookie.corps).toContain('KALVOR_URL=');
    expect(sansCookie.corps).not.toContain(hote.jeton);

    const page = await navigateur.newPage();
    await page.goto(hote.url);
    expect(page.url()).toBe(hote.adresse);
    expect(await page.evaluate(() => document.cookie)).toBe('');
    expect(await page.content()).not.toContain(hote.jeton);
    const etat = await page.evaluate(async () => {
      const pont = (window as unknown as { __KALVOR_HOTE__: PontHote }).__KALVOR_HOTE__;
      return await pont.invoke('etat_serveur_wifi');
    });
    expect(JSON.parse(String(etat))).toMatchObject({ actif: false });
    await page.close();
  });

  it('la page enregistre un fichier et reçoit les refus en texte', async () => {
    const page = await navigateur.newPage();
    await page.goto(hote.url);
    const chemin = await page.evaluate(async () => {
      const pont = (window as unknown as { __KALVOR_HOTE__: PontHote }).__KALVOR_HOTE__;
      return await pont.invoke('enregistrer_fichier_local', {
        dossierApp: 'KALVOR Quorvane',
        nomFichier: 'rapport é.csv',
        contenuBase64: btoa('nom;poste\n'),
        ouvrirApres: false,
      });
    });
    expect(chemin).toBe(join(hote.dossierDocuments, 'KALVOR Quorvane', 'rapport _.csv'));
    expect(readFileSync(String(chemin), 'utf8')).toBe('nom;poste\n');

    const refus = await page.evaluate(async () => {
      const pont = (window as unknown as { __KALVOR_HOTE__: PontHote }).__KALVOR_HOTE__;
      return await pont.invoke('ouvrir_url_externe', { url: 'http://ailleurs.example/' }).then(
        () => 'accepté',
        (erreur: unknown) => String(erreur),
      );
    });
    expect(refus).toBe(
      "Seule l'ouverture volontaire des liens WhatsApp et du site officiel KALVOR est autorisée.",
    );
    await page.close();
  });

  it('la route exige le secret et le bon hôte', async () => {
    const hoteLocal = `127.0.0.1:${hote.port}`;
    expect(await appelBrut({ Host: hoteLocal })).toBe(401);
    expect(await appelBrut({ Host: hoteLocal, Authorization: 'Bearer faux' })).toBe(401);
    expect(
      await appelBrut({
        Host: `malveillant.example:${hote.port}`,
        Authorization: `Bearer ${hote.jeton}`,
      }),
    ).toBe(421);
    expect(await appelBrut({ Host: hoteLocal, Authorization: `Bearer ${hote.jeton}` })).toBe(200);
  });
});
