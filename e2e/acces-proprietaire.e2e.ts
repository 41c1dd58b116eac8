// The owner's PIN in a real Chromium against the real host: typed twice at
// creation, changed in the settings, forgotten and set anew from the lock
// screen with the recovery code, whose A4 PDF is read back with poppler.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fichiersSous, lireTable, pdfInfo } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CAPTURES = '/tmp/acces-captures';
const FORMAT_CODE = /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/;

let hote: HoteLance;
let navigateur: Browser;

beforeAll(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  hote = await demarrerHote();
  navigateur = await lancerChromium();
}, 120000);

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

const sonder = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 30_000, interval: 100 });

async function deverrouiller(page: Page, pin: string): Promise<void> {
  await page.getByTestId('login-pin').fill(pin);
  await page.getByTestId('bouton-deverrouiller').click();
}

describe('accès du Propriétaire', () => {
  it('confirms, changes and recovers the PIN, and prints the recovery code', async () => {
    const contexte = await navigateur.newContext({ viewport: { width: 360, height: 740 } });
    const page = await contexte.newPage();
    await page.goto(hote.url);
    await page.getByTestId('champ-identifiant').fill('capitaine');
    await page.getByTestId('champ-pin').fill('135790');
    await page.getByTestId('champ-pin-confirmation').fill('135790');
    await page.getByTestId('bouton-etape-suivante').click();
    await page.getByTestId('champ-structure').fill('AS Poto-Poto');
    await page.getByTestId('bouton-creer-proprietaire').click();
    const code = page.getByTestId('code-secours');
    await sonder(() => code.textContent()).toMatch(FORMAT_CODE);
    const codeInitial = (await code.textContent())!;
    await page.screenshot({ path: join(CAPTURES, 'code-secours-360.png'), fullPage: true });

    // The code goes to paper: an A4 PDF in the documents folder holding it.
    const avant = new Set(fichiersSous(hote.dossierDocuments));
    await page.getByTestId('btn-pdf-code-secours').click();
    await sonder(() => page.getByTestId('statut-code-secours').textContent()).toContain(
      'Code de secours enregistré en PDF',
    );
    const pdfs = fichiersSous(hote.dossierDocuments).filter((f) => !avant.has(f));
    expect(pdfs).toHaveLength(1);
    copyFileSync(pdfs[0], join(CAPTURES, 'code-secours.pdf'));
    expect(pdfInfo(pdfs[0]).taille).toBe('595.28 x 841.89');
    const texte = execFileSync('pdftotext', [pdfs[0], '-']).toString();
    expect(texte).toContain(codeInitial);
    expect(texte).toContain('AS Poto-Poto');
    expect(texte).toContain('capitaine');
    await page.getByTestId('btn-code-secours-note').click();
    await page.getByTestId('barre-navigation-bas').waitFor();
    // Only a hash of the code is stored.
    const meta = await lireTable<{ cle: string; valeur: unknown }>(page, 'meta');
    expect(JSON.stringify(meta)).not.toContain(codeInitial.replace(/-/g, ''));

    // Settings: a wrong current PIN changes nothing; the right one does.
    await page.getByTestId('bouton-parametres').click();
    const acces = page.getByTestId('param-acces-proprietaire');
    await acces.waitFor();
    await page.getByTestId('pin-actuel').fill('000000');
    await page.getByTestId('pin-nouveau').fill('246802');
    await page.getByTestId('pin-nouveau-confirmation').fill('246802');
    await page.getByTestId('btn-changer-pin').click();
    await sonder(() => page.getByTestId('message-acces-proprietaire').textContent()).toBe(
      'Code PIN actuel incorrect : rien n’a été modifié.',
    );
    await page.getByTestId('pin-actuel').fill('135790');
    await page.getByTestId('btn-changer-pin').click();
    await sonder(() => page.getByTestId('message-acces-proprietaire').textContent()).toBe(
      'Code PIN modifié. Utilisez le nouveau code au prochain déverrouillage.',
    );
    await acces.screenshot({ path: join(CAPTURES, 'parametres-pin-360.png') });

    // Locked: the old PIN is refused, with the status line saying so.
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('ecran-connexion').waitFor();
    await deverrouiller(page, '135790');
    await sonder(() => page.getByTestId('message-connexion').textContent()).toBe(
      'Code PIN incorrect. Veuillez réessayer.',
    );
    expect(await page.getByTestId('etat-pin').textContent()).toBe(
      'Code PIN erroné — saisissez vos 6 chiffres',
    );

    // Forgotten: the recovery code sets a new PIN and is spent.
    await page.getByTestId('btn-pin-oublie').click();
    await page.getByTestId('secours-code').fill(codeInitial.toLowerCase());
    await page.getByTestId('secours-pin').fill('975310');
    await page.getByTestId('secours-pin-confirmation').fill('975310');
    await page.screenshot({ path: join(CAPTURES, 'secours-pin-360.png'), fullPage: true });
    await page.getByTestId('btn-valider-secours').click();
    await sonder(() => page.getByTestId('code-secours').textContent()).toMatch(FORMAT_CODE);
    expect(await page.getByTestId('code-secours').textContent()).not.toBe(codeInitial);
    await page.getByTestId('btn-code-secours-note').click();
    await page.getByTestId('barre-navigation-bas').waitFor();

    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('ecran-connexion').waitFor();
    await page.getByTestId('btn-pin-oublie').click();
    await page.getByTestId('secours-code').fill(codeInitial);
    await page.getByTestId('secours-pin').fill('111111');
    await page.getByTestId('secours-pin-confirmation').fill('111111');
    await page.getByTestId('btn-valider-secours').click();
    await sonder(() => page.getByTestId('message-secours-pin').textContent()).toBe(
      'Code de secours incorrect.',
    );
    await page.getByRole('button', { name: 'Retour' }).click();
    await deverrouiller(page, '975310');
    await page.getByTestId('barre-navigation-bas').waitFor();

    const journal = await lireTable<{ action: string }>(page, 'journal');
    expect(journal.map((e) => e.action)).toEqual(
      expect.arrayContaining(['INITIALISATION', 'CHANGEMENT_PIN', 'REINITIALISATION_PIN']),
    );
    await contexte.close();
  }, 240000);
});
