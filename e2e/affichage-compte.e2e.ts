// The field height an account chose survives a restart, whatever another
// account left under the device-wide key meanwhile.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirPageProprietaire, PIN_PROPRIETAIRE } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CLE_APPAREIL = 'kalvor-form-affichage';

let hote: HoteLance;
let navigateur: Browser;
let page: Page;

beforeAll(async () => {
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
}, 180000);

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

const hauteurAppliquee = (): Promise<string> =>
  page.evaluate(() =>
    document.documentElement.style.getPropertyValue('--kalvor-field-height').trim(),
  );

/** Field heights stored under the account's own keys (device key + "-" + account id). */
const hauteursDuCompte = (): Promise<number[]> =>
  page.evaluate((cle) => {
    const valeurs: number[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const nom = localStorage.key(i) ?? '';
      if (nom.startsWith(`${cle}-`) && !nom.startsWith(`${cle}-android`)) {
        valeurs.push(
          (JSON.parse(localStorage.getItem(nom) ?? '{}') as { hauteurChampPx: number })
            .hauteurChampPx,
        );
      }
    }
    return valeurs;
  }, CLE_APPAREIL);

it("reads the account's own field height after a restart, not the device-wide one", async () => {
  await page.getByTestId('bouton-parametres').click();
  const curseur = page.getByTestId('slider-hauteur-champs');
  await curseur.waitFor();
  await curseur.focus();
  for (let i = 0; i < 8; i++) await curseur.press('ArrowRight');
  await expect.poll(hauteurAppliquee).toBe('52px');
  await expect.poll(hauteursDuCompte).toEqual([52]);
  // Another account of this device left its own choice under the device key.
  await page.evaluate((cle) => {
    localStorage.setItem(
      cle,
      JSON.stringify({
        hauteurChampPx: 44,
        espacementLibellePx: 8,
        personnaliseParUtilisateur: true,
        versionSchema: 2,
      }),
    );
  }, CLE_APPAREIL);

  await page.getByTestId('bouton-verrouiller').click();
  await page.reload();
  const identifiant = page.getByTestId('login-identifiant');
  await identifiant.waitFor();
  if ((await identifiant.evaluate((e) => e.tagName)) !== 'SELECT')
    await identifiant.fill('capitaine');
  await page.getByTestId('login-pin').fill(PIN_PROPRIETAIRE);
  await page.getByTestId('bouton-deverrouiller').click();
  await page.getByTestId('kalvor-sidebar').waitFor();

  await expect.poll(hauteurAppliquee).toBe('52px');
  expect(await hauteursDuCompte()).toEqual([52]);
}, 120000);
