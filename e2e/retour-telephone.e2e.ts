// The phone's Back on the page the LAN server serves: a teammate opens the
// invitation link in a new tab (nothing of ours behind it), joins, signs in
// and then presses Back again and again; the application is never left,
// from the join screen, the players' list or the "Plus" drawer. The join
// screen's fields are touch-sized. Runs inside a network namespace of its own.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { deposerDansBase, ouvrirPageProprietaire } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const CAPTURES = '/tmp/retour-telephone';
const AGENT_ANDROID =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';
const CODE = '604215';
const OPERATEUR = {
  identifiant: 'brice',
  nom_complet: 'Brice Samba',
  role: 'operateur',
  pin: '135790',
  motDePasse: 'depart1',
  codeInvitation: CODE,
};
const PERSONNEL = { mdp: 'terrain77', pin: '975310' };

const attendre = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 60_000, interval: 100 });

/** Fields of the join and sign-in screen as a finger meets them. */
async function champsRejoindre(page: Page) {
  return await page
    .getByTestId('ecran-rejoindre-equipe')
    .locator('input:visible, button:visible')
    .evaluateAll((liste) =>
      liste.map((e) => ({
        id: e.getAttribute('data-testid') ?? e.textContent,
        hauteur: e.getBoundingClientRect().height,
        texte: parseFloat(getComputedStyle(e).fontSize),
        estChamp: e.tagName === 'INPUT',
      })),
    );
}

if (!dansEspaceReseau()) {
  describe('Retour sur le téléphone', () => {
    it('se déroule dans un espace réseau isolé', async () => {
      const r = await relancerDansEspaceReseau(import.meta.filename);
      expect(r.code, r.sortie.slice(-4000)).toBe(0);
    }, 600_000);
  });
} else {
  let hote: HoteLance;
  let navigateur: Browser;

  beforeAll(async () => {
    mkdirSync(CAPTURES, { recursive: true });
    hote = await demarrerHote({
      dossierWeb: process.env.KALVOR_E2E_DOSSIER_WEB
        ? resolve(process.env.KALVOR_E2E_DOSSIER_WEB)
        : undefined,
    });
    navigateur = await lancerChromium();
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  describe('Retour sur le téléphone', () => {
    it('ne quitte jamais l’application, de l’écran Rejoindre à la liste des joueurs', async () => {
      const principal = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
      await deposerDansBase(principal, [], OPERATEUR);
      await principal.reload();
      await principal.getByTestId('kalvor-sidebar').waitFor();
      await principal.getByTestId('nav-equipe').click();
      await principal.getByTestId('btn-toggle-wifi').click();
      await attendre(() => principal.getByTestId('badge-serveur-wifi').textContent()).toContain(
        URL_LAN,
      );

      const contexte = await navigateur.newContext({
        viewport: { width: 360, height: 740 },
        userAgent: AGENT_ANDROID,
        isMobile: true,
        hasTouch: true,
      });
      // A new tab: the entry before the link is the browser's blank page.
      const tel = await contexte.newPage();
      const lien = `${URL_LAN}/rejoindre-equipe?invite=${CODE}`;
      await tel.goto(lien);
      await tel.getByTestId('ecran-rejoindre-equipe').waitFor();
      for (const c of await champsRejoindre(tel)) {
        expect(c.hauteur, `${c.id}`).toBeGreaterThanOrEqual(44);
        if (c.estChamp) expect(c.texte, `${c.id}`).toBeGreaterThanOrEqual(16);
      }
      await tel.screenshot({ path: join(CAPTURES, 'rejoindre-360.png'), fullPage: true });

      // Back on the join screen keeps it.
      await tel.goBack();
      await tel.getByTestId('ecran-rejoindre-equipe').waitFor();
      expect(tel.url()).toBe(lien);

      await tel.getByTestId('btn-verifier-invitation-wifi').click();
      await tel.getByTestId('form-connexion-collaborateur').waitFor();
      await tel.getByTestId('wifi-login-mdp').fill(OPERATEUR.motDePasse);
      await tel.getByTestId('wifi-login-pin').fill(OPERATEUR.pin);
      await tel.getByTestId('wifi-new-mdp').fill(PERSONNEL.mdp);
      await tel.getByTestId('wifi-new-mdp-confirm').fill(PERSONNEL.mdp);
      await tel.getByTestId('wifi-new-pin').fill(PERSONNEL.pin);
      await tel.getByTestId('wifi-new-pin-confirm').fill(PERSONNEL.pin);
      for (const c of await champsRejoindre(tel)) {
        expect(c.hauteur, `${c.id}`).toBeGreaterThanOrEqual(44);
        if (c.estChamp) expect(c.texte, `${c.id}`).toBeGreaterThanOrEqual(16);
      }
      await tel.screenshot({ path: join(CAPTURES, 'connexion-360.png'), fullPage: true });
      await tel.getByTestId('btn-connexion-collaborateur-wifi').click();
      await tel.getByTestId('ecran-accueil').waitFor({ timeout: 90_000 });

      // Players' list, then Back: home, inside the application.
      await tel.getByTestId('btn-nav-module1').click();
      await tel.getByTestId('module-module1').waitFor();
      await tel.goBack();
      await tel.getByTestId('ecran-accueil').waitFor();
      expect(tel.url()).toBe(lien);
      // Back on home stays on home, however often.
      for (let i = 0; i < 3; i += 1) {
        await tel.goBack();
        await tel.getByTestId('ecran-accueil').waitFor();
        expect(tel.url()).toBe(lien);
      }

      // From the "Plus" drawer: the first Back closes it, the next ones stay home.
      await tel.getByTestId('btn-nav-module1').click();
      await tel.getByTestId('module-module1').waitFor();
      await tel.getByTestId('btn-nav-plus').click();
      await tel.getByTestId('drawer-plus').waitFor();
      await tel.goBack();
      await attendre(() => tel.getByTestId('drawer-plus').count()).toBe(0);
      expect(await tel.getByTestId('module-module1').count()).toBe(1);
      await tel.goBack();
      await tel.getByTestId('ecran-accueil').waitFor();
      await tel.goBack();
      await tel.getByTestId('ecran-accueil').waitFor();
      expect(tel.url()).toBe(lien);
      await contexte.close();
    }, 300_000);
  });
}
