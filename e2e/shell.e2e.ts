// The application opens against the real host in browser mode: first start,
// owner creation, the PIN lock, role gates, layout by width, and Back.
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const PIN_PROPRIETAIRE = '246810';
const PIN_LECTEUR = '135790';
const DOSSIER_CAPTURES = '/tmp/shell-captures';
const MOTIF_DEMARRAGE = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';

let hote: HoteLance;
let navigateur: Browser;
let contexte: BrowserContext;

beforeAll(async () => {
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  contexte = await navigateur.newContext({ viewport: { width: 1280, height: 800 } });
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

async function saisirPin(page: Page, pin: string): Promise<void> {
  for (const chiffre of pin) {
    await page
      .getByTestId('clavier-pin-tactile')
      .getByRole('button', { name: chiffre, exact: true })
      .click();
  }
}

async function deverrouiller(page: Page, pin: string, compte?: string): Promise<void> {
  await page.getByTestId('ecran-connexion').waitFor();
  if (compte) await page.getByTestId('login-identifiant').selectOption(compte);
  await saisirPin(page, pin);
  await page.getByTestId('clavier-pin-tactile').getByRole('button', { name: 'OK' }).click();
  await page.getByTestId('ecran-accueil').waitFor({ timeout: 30000 });
}

describe('ouverture de l’application', () => {
  let page: Page;

  it('creates the owner from step 1 with the defaults and lands on home', async () => {
    page = await contexte.newPage();
    await page.goto(hote.url);
    await page.getByTestId('assistant-proprietaire').waitFor();
    expect(await page.title()).toBe('KALVOR Quorvane — Application hors ligne KALVOR');
    expect(await page.getByTestId('champ-identifiant').inputValue()).toBe('proprietaire');
    // The draft brings back step 2 and its entries after a reload, never the PIN.
    await page.getByTestId('champ-pin').fill('999999');
    await page.getByTestId('bouton-etape-suivante').click();
    await page.getByTestId('champ-structure').fill('AS Brouillon');
    await page.reload();
    expect(await page.getByTestId('champ-structure').inputValue()).toBe('AS Brouillon');
    await page.getByTestId('champ-structure').fill('');
    await page.getByTestId('bouton-etape-precedente').click();
    expect(await page.getByTestId('champ-pin').inputValue()).toBe('');
    // A letter typed in the PIN is dropped; five digits are refused.
    await page.getByTestId('champ-pin').fill('12a45');
    expect(await page.getByTestId('champ-pin').inputValue()).toBe('1245');
    await page.getByTestId('bouton-creer-proprietaire').click();
    await expect
      .poll(() => page.getByRole('alert').textContent())
      .toBe('Le code PIN doit comporter exactement 6 chiffres.');
    await page.getByTestId('champ-pin').fill(PIN_PROPRIETAIRE);
    // A confirmation that differs is refused under its own field.
    await page.getByTestId('champ-pin-confirmation').fill('000000');
    await page.getByTestId('bouton-creer-proprietaire').click();
    await expect
      .poll(() => page.getByTestId('erreur-confirmationPin').textContent())
      .toBe('Les deux saisies du code PIN ne correspondent pas.');
    await page.getByTestId('champ-pin-confirmation').fill(PIN_PROPRIETAIRE);
    await page.getByTestId('bouton-creer-proprietaire').click();
    // The recovery code is shown once before home.
    await expect
      .poll(() => page.getByTestId('code-secours').textContent(), { timeout: 30000 })
      .toMatch(/^([0-9A-HJKMNP-TV-Z]{4}-){3}[0-9A-HJKMNP-TV-Z]{4}$/);
    await page.getByTestId('btn-code-secours-note').click();
    await page.getByTestId('ecran-accueil').waitFor({ timeout: 30000 });
    expect(
      await page.getByRole('heading', { level: 1, name: /Tableau de bord/ }).textContent(),
    ).toBe('Tableau de bord — Mon Entreprise');
    expect(await page.getByTestId('ligne-session').textContent()).toContain(
      'proprietaire (Propriétaire)',
    );
    expect(await page.getByTestId('kpi-total-fiches').textContent()).toBe('0');
    expect(await page.evaluate(() => localStorage.getItem('kalvor-assistant-draft-v1'))).toBeNull();
  });

  it('loads the examples and counts them on home', async () => {
    await page.getByTestId('charger-exemples-accueil').click();
    await expect.poll(() => page.getByTestId('kpi-total-fiches').textContent()).toBe('15');
    expect(await page.getByTestId('charger-exemples-accueil').count()).toBe(0);
    expect(await page.getByTestId('compte-module1').textContent()).toBe('3');
  });

  it('keeps the session across a reload', async () => {
    await page.reload();
    await page.getByTestId('ecran-accueil').waitFor();
    expect(await page.getByTestId('ecran-connexion').count()).toBe(0);
  });

  it('never leaves home on Back, and Back returns from a secondary screen', async () => {
    const adresse = page.url();
    await page.goBack();
    await page.getByTestId('ecran-accueil').waitFor();
    expect(page.url()).toBe(adresse);
    await page.getByTestId('nav-apropos').click();
    await page.getByRole('heading', { name: 'À propos' }).waitFor();
    await page.goBack();
    await page.getByTestId('ecran-accueil').waitFor();
    await page.goBack();
    await page.getByTestId('ecran-accueil').waitFor();
    expect(page.url()).toBe(adresse);
    // On a phone, Back first closes an open drawer and nothing else.
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByTestId('btn-nav-plus').click();
    await page.getByTestId('drawer-plus-aide').click();
    await page.getByTestId('barre-contextuelle-ecran').waitFor();
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').waitFor();
    await page.goBack();
    await expect.poll(() => page.getByTestId('drawer-modules').count()).toBe(0);
    expect(await page.getByRole('heading', { level: 1, name: 'Aide interactive' }).count()).toBe(1);
    await page.getByTestId('btn-retour-contextuel').click();
    await page.getByTestId('ecran-accueil').waitFor();
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('shows the side bar on desktops and the bottom bar on phones', async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    expect(await page.getByTestId('kalvor-sidebar').isVisible()).toBe(true);
    expect(await page.getByTestId('barre-navigation-bas').isVisible()).toBe(false);
    await page.setViewportSize({ width: 390, height: 844 });
    expect(await page.getByTestId('kalvor-sidebar').isVisible()).toBe(false);
    expect(await page.getByTestId('barre-navigation-bas').isVisible()).toBe(true);
    // The phone class follows the resize event, a moment after the media queries.
    await expect
      .poll(() =>
        page.evaluate(() => document.documentElement.classList.contains('kalvor-apk-phone')),
      )
      .toBe(true);
    await expect
      .poll(() => page.getByTestId('kalvor-header').evaluate((e) => getComputedStyle(e).height))
      .toBe('56px');
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('takes captures of home at three widths in both themes', async () => {
    mkdirSync(DOSSIER_CAPTURES, { recursive: true });
    for (const theme of ['clair', 'sombre']) {
      if (theme === 'sombre') {
        await page.setViewportSize({ width: 1280, height: 800 });
        await page.getByTestId('bouton-theme').click();
        await expect
          .poll(() => page.evaluate(() => document.documentElement.dataset.theme))
          .toBe('sombre');
      }
      for (const [largeur, hauteur] of [
        [390, 844],
        [800, 1000],
        [1280, 800],
      ]) {
        await page.setViewportSize({ width: largeur, height: hauteur });
        await page.screenshot({ path: `${DOSSIER_CAPTURES}/e2e-accueil-${theme}-${largeur}.png` });
      }
    }
    await page.getByTestId('bouton-theme').click();
  });

  it('guards a form with unsaved changes when another module is chosen', async () => {
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('ajouter-module1').click();
    const formulaire = page.getByTestId('formulaire-module1');
    await formulaire.locator('input[type="text"]').first().fill('Nouvelle saisie');
    await page.getByTestId('nav-module2').click();
    await page.getByTestId('modal-protection-nav').waitFor();
    await page.getByTestId('btn-protection-continuer').click();
    expect(await page.getByTestId('modal-protection-nav').count()).toBe(0);
    expect(await formulaire.isVisible()).toBe(true);
    await page.getByTestId('nav-module2').click();
    await page.getByTestId('btn-protection-quitter').click();
    await page.getByTestId('module-module2').waitFor();
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('ecran-accueil').waitFor();
  });

  it('treats a phone held in landscape as a phone with a 48 px header', async () => {
    const paysage = await navigateur.newContext({
      viewport: { width: 900, height: 480 },
      hasTouch: true,
      isMobile: true,
    });
    const p = await paysage.newPage();
    await p.goto(hote.url);
    await p.getByTestId('kalvor-header').waitFor();
    expect(
      await p.evaluate(() => document.documentElement.classList.contains('kalvor-apk-phone')),
    ).toBe(true);
    expect(await p.getByTestId('kalvor-header').evaluate((e) => getComputedStyle(e).height)).toBe(
      '48px',
    );
    await paysage.close();
  });

  it('asks for the PIN in a new page and refuses a wrong one', async () => {
    const nouvelle = await contexte.newPage();
    await nouvelle.goto(hote.url);
    await nouvelle.getByTestId('ecran-connexion').waitFor();
    expect(await nouvelle.getByTestId('ecran-connexion').textContent()).toContain(MOTIF_DEMARRAGE);
    await saisirPin(nouvelle, '000000');
    await nouvelle.getByTestId('bouton-deverrouiller').click();
    await expect
      .poll(() => nouvelle.getByRole('alert').textContent())
      .toBe('Code PIN incorrect. Veuillez réessayer.');
    expect(await nouvelle.getByTestId('login-pin').inputValue()).toBe('');
    expect(await nouvelle.locator('.kalvor-pin-point[data-etat="erreur"]').count()).toBe(6);
    await nouvelle.screenshot({ path: `${DOSSIER_CAPTURES}/e2e-pin-erreur.png` });
    await saisirPin(nouvelle, '1');
    expect(await nouvelle.locator('.kalvor-pin-point[data-etat="erreur"]').count()).toBe(0);
    expect(await nouvelle.getByTestId('etat-pin').textContent()).toBe(
      'Saisie en cours : 1 / 6 chiffres',
    );
    await nouvelle.getByRole('button', { name: 'Effacer le dernier chiffre' }).click();
    await deverrouiller(nouvelle, PIN_PROPRIETAIRE);
    await nouvelle.close();
  });

  it('gives a reader no settings, team, journal or example rights', async () => {
    const sel = randomBytes(16).toString('hex');
    const lecteur = {
      id: randomUUID(),
      identifiant: 'lecteur1',
      nom_affiche: 'lecteur1',
      nom_complet: 'Léa Lecture',
      role: 'lecteur',
      sel_hex: sel,
      pin_hash_hex: pbkdf2Sync(PIN_LECTEUR, Buffer.from(sel, 'hex'), 600000, 32, 'sha256').toString(
        'hex',
      ),
      actif: true,
      premier_acces: false,
      cree_le: new Date().toISOString(),
    };
    await page.evaluate(async (compte) => {
      await new Promise<void>((ok, ko) => {
        const ouverture = indexedDB.open('kalvor_com_kalvor_quorvane');
        ouverture.onerror = () => ko(ouverture.error);
        ouverture.onsuccess = () => {
          const tx = ouverture.result.transaction('comptes', 'readwrite');
          tx.objectStore('comptes').put(compte);
          tx.oncomplete = () => {
            ouverture.result.close();
            ok();
          };
          tx.onerror = () => ko(tx.error);
        };
      });
    }, lecteur);
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('ecran-connexion').waitFor();
    expect(await page.getByTestId('ecran-connexion').textContent()).toContain(
      'Session verrouillée manuellement.',
    );
    // The accounts are read from the store after the lock screen shows.
    await expect
      .poll(() => page.getByTestId('login-identifiant').locator('option').allTextContents())
      .toEqual(['proprietaire (proprietaire)', 'Léa Lecture (lecteur1)']);
    await deverrouiller(page, PIN_LECTEUR, 'lecteur1');
    for (const id of [
      'bouton-parametres',
      'nav-equipe',
      'nav-journal',
      'charger-exemples-accueil',
    ]) {
      expect(await page.getByTestId(id).count(), id).toBe(0);
    }
    expect(await page.getByTestId('nav-aide').count()).toBe(1);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').waitFor();
    for (const id of ['drawer-parametres', 'drawer-equipe', 'drawer-journal']) {
      expect(await page.getByTestId(id).count(), id).toBe(0);
    }
    expect(await page.getByTestId('drawer-mises-a-jour').count()).toBe(1);
    await page.getByTestId('fermer-drawer-modules').click();
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
