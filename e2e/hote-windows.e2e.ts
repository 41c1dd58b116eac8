// The Windows program under Wine, end to end: kalvor.exe in browser mode,
// the Linux Chromium on the loopback both share. The owner is created, a
// player saved, a list PDF written through the host into the Wine user's
// Documents, team sharing started (the LAN server under Wine answers on
// the namespace's LAN address), then the program is killed and started
// again on the same data. Run by `make test-windows` inside its Wine
// prefix (KALVOR_BINAIRE_WINDOWS names the program); the file sets up its
// own network namespace.
import { pbkdf2Sync, randomUUID } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  creerJoueur,
  deverrouillerSiBesoin,
  enregistrerPdfDuVisualiseur,
  fichiersSous,
  lireTable,
  ouvrirModule,
  ouvrirPageProprietaire,
  pdfInfo,
  PIN_PROPRIETAIRE,
} from './fiches-outils';
import { connecterLan } from './connexion-lan';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const BINAIRE = resolve(
  process.env.KALVOR_BINAIRE_WINDOWS ??
    join(import.meta.dirname, '..', 'build-windows', 'kalvor.exe'),
);
const URL_LAN = `http://${ADRESSE_LAN}:47820`;

const sonder = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 60_000, interval: 200 });

async function nomsJoueurs(page: Page): Promise<string[]> {
  return (await lireTable(page, 'joueurs_quorvane')).map((f) => String(f.nom_surnom));
}

if (!dansEspaceReseau()) {
  describe('programme Windows sous Wine', () => {
    it('se déroule dans un espace réseau isolé', async () => {
      const r = await relancerDansEspaceReseau(import.meta.filename);
      expect(r.code, r.sortie.slice(-4000)).toBe(0);
    }, 900_000);
  });
} else {
  let hote: HoteLance;
  let navigateur: Browser;

  beforeAll(async () => {
    expect(process.env.WINEPREFIX, 'préfixe Wine (make test-windows)').toBeTruthy();
    hote = await demarrerHote({ binaire: BINAIRE });
    navigateur = await lancerChromium();
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  describe('programme Windows sous Wine', () => {
    it('propriétaire, fiche, PDF, partage Wi-Fi, puis arrêt brutal et reprise', async () => {
      const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
      expect(
        await page.evaluate(async () => {
          const pont = (
            window as unknown as { __KALVOR_HOTE__: { invoke(c: string): Promise<unknown> } }
          ).__KALVOR_HOTE__;
          return await pont.invoke('plateforme_maj');
        }),
      ).toBe('windows');
      await ouvrirModule(page, 'module1');
      await creerJoueur(page, 'Gaël Mavoungou', '10');

      // The list PDF, saved by the host into the known Documents folder.
      await page.getByTestId('apercu-module1').click();
      await page.getByTestId('visualiseur-a4-interne').waitFor();
      const pdf = await enregistrerPdfDuVisualiseur(page, hote.dossierDocuments, /\.pdf$/);
      expect(pdfInfo(pdf).pages).toBe(1);
      expect(pdfInfo(pdf).taille).toMatch(/^(595.28 x 841.89|841.89 x 595.28)$/);
      await page.getByTestId('fermer-apercu').click();

      // Team sharing: the LAN server under Wine, reached on the LAN address.
      await page.getByTestId('nav-equipe').click();
      await page.getByTestId('carte-partage-wifi').waitFor();
      await page.getByTestId('btn-toggle-wifi').click();
      await sonder(() => page.getByTestId('badge-serveur-wifi').textContent()).toContain(URL_LAN);
      const info = await fetch(`${URL_LAN}/api/wifi/info`);
      expect(info.status).toBe(200);
      const { revision } = (await info.json()) as { mode_principal: boolean; revision: number };
      expect(revision).toBeGreaterThan(0);
      const pageLan = await fetch(`${URL_LAN}/`);
      expect(pageLan.status).toBe(200);
      expect(await pageLan.text()).toContain('<div id="root"');
      // A teammate's save accepted by the LAN server (signed in as the
      // owner, whose PIN hash the salt route lets a phone compute)...
      const { sel_hex: sel } = (await (
        await fetch(`${URL_LAN}/api/wifi/salt?identifiant=capitaine`)
      ).json()) as { sel_hex: string };
      const empreinte = pbkdf2Sync(
        PIN_PROPRIETAIRE,
        Buffer.from(sel, 'hex'),
        600000,
        32,
        'sha256',
      ).toString('hex');
      const { token } = (await connecterLan(
        async (chemin, corps) =>
          (await (
            await fetch(`${URL_LAN}${chemin}`, {
              method: 'POST',
              headers: { 'Content-Type': 'application/json' },
              body: JSON.stringify(corps),
            })
          ).json()) as Record<string, unknown>,
        'capitaine',
        empreinte,
      )) as { token: string };
      expect(token).toMatch(/^[0-9a-f]{64}$/);
      const mutation = await fetch(`${URL_LAN}/api/wifi/mutate`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({
          op_uuid: randomUUID(),
          table: 'joueurs_quorvane',
          type: 'upsert',
          record: { id: randomUUID(), nom_surnom: 'Reçu par le Wi-Fi', numero_maillot: 9 },
        }),
      });
      expect(mutation.status, await mutation.clone().text()).toBe(200);
      // ...is on disk in the Windows per-user data folder when it answers:
      // in the state file or in the journal of accepted changes beside it.
      const etats = fichiersSous(hote.dossierDonnees).filter((f) => f.endsWith('wifi_state.json'));
      expect(etats).toHaveLength(1);
      const journal = etats[0].replace(/\.json$/, '.journal');
      const surDisque =
        readFileSync(etats[0], 'utf8') + (existsSync(journal) ? readFileSync(journal, 'utf8') : '');
      expect(surDisque).toContain('Reçu par le Wi-Fi');

      // Killed with no chance to tidy up, then started on the same data.
      const fin = new Promise((ok) => hote.processus.once('exit', ok));
      hote.processus.kill('SIGKILL');
      await fin;
      await expect(fetch(`${URL_LAN}/api/wifi/info`)).rejects.toThrow();
      hote = await demarrerHote({ binaire: BINAIRE, reprise: hote });
      await page.goto(hote.url);
      await deverrouillerSiBesoin(page);
      expect(await nomsJoueurs(page)).toContain('Gaël Mavoungou');
      // Sharing on again: the accepted save reaches the owner's records.
      await page.getByTestId('nav-equipe').click();
      await page.getByTestId('carte-partage-wifi').waitFor();
      if (!((await page.getByTestId('badge-serveur-wifi').textContent()) ?? '').includes(URL_LAN)) {
        await page.getByTestId('btn-toggle-wifi').click();
      }
      await sonder(() => nomsJoueurs(page)).toContain('Reçu par le Wi-Fi');
      expect((await nomsJoueurs(page)).sort()).toEqual(['Gaël Mavoungou', 'Reçu par le Wi-Fi']);
      await ouvrirModule(page, 'module1');
      await page.getByTestId('liste-module1').getByText('Gaël Mavoungou').waitFor();
      expect(existsSync(pdf)).toBe(true);
    });
  });
}
