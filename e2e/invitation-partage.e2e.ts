// Invitations made before sharing is switched on: the owner creates two
// collaborators in a row from the team screen's form (which is empty again
// after each one) while the LAN server is stopped; switching sharing on then
// rewrites the invitation on screen to the LAN address, whose QR Code zbar
// reads back, and a phone following it lands on the join screen with its
// code. Runs inside a network namespace of its own.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { AGENT_ANDROID, URL_LAN } from './equipe-outils';
import { ouvrirPageProprietaire } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const CHAMPS_VIDES_APRES = ['collab-nom', 'collab-id', 'collab-pin', 'collab-mdp'];

async function creerCollaborateur(page: Page, nom: string, identifiant: string): Promise<string> {
  await page.getByTestId('collab-nom').fill(nom);
  await page.getByTestId('collab-id').fill(identifiant);
  await page.getByTestId('collab-pin').fill('135790');
  await page.getByTestId('collab-mdp').fill('secret-initial');
  await page.getByTestId('collab-role').selectOption('operateur');
  await page.getByTestId('btn-creer-collab').click();
  let code = '';
  await expect
    .poll(
      async () => {
        code = (await page.getByTestId('code-invitation-genere').textContent()) ?? '';
        const ligne = await page.getByTestId(`ligne-compte-${identifiant}`).count();
        return ligne > 0 && /^\d{6}$/.test(code);
      },
      { timeout: 60000 },
    )
    .toBe(true);
  return code;
}

/** What zbar reads in the invitation's QR Code as shown. */
async function lireQr(page: Page, dossier: string): Promise<string> {
  const capture = join(dossier, `qr-${Date.now()}.png`);
  await page.getByTestId('qr-invitation-wifi').screenshot({ path: capture });
  return execFileSync('zbarimg', ['--raw', '-q', capture]).toString().trim();
}

if (!dansEspaceReseau()) {
  it('invitation avant le partage : dans un espace réseau isolé', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename);
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 600000);
} else {
  let hote: HoteLance;
  let navigateur: Browser;
  let captures: string;

  beforeAll(async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    navigateur = await lancerChromium();
    captures = mkdtempSync(join(tmpdir(), 'kalvor-invitation-'));
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
    rmSync(captures, { recursive: true, force: true });
  });

  it("l'invitation créée avant le partage prend l'adresse du réseau local quand il démarre", async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('badge-serveur-wifi').getByText('Serveur Wi-Fi arrêté').waitFor();

    // Two in a row: the form is empty again after each one.
    let code = '';
    for (const [nom, identifiant] of [
      ['Awa Okemba', 'awa'],
      ['Brice Samba', 'brice'],
    ]) {
      code = await creerCollaborateur(page, nom, identifiant);
      for (const champ of CHAMPS_VIDES_APRES) {
        expect(await page.getByTestId(champ).inputValue(), champ).toBe('');
      }
      expect(await page.getByTestId('message-invitation').textContent()).toContain(nom);
    }
    // Sharing off: no LAN address yet.
    const lien = page.getByTestId('lien-invitation-genere');
    expect(await lien.textContent()).not.toContain(URL_LAN);

    await page.getByTestId('btn-toggle-wifi').click();
    await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });
    const attendu = `${URL_LAN}/rejoindre-equipe?invite=${code}`;
    await expect.poll(async () => await lien.textContent(), { timeout: 20000 }).toBe(attendu);
    expect(await page.getByTestId('message-invitation').textContent()).toContain(attendu);
    expect(await page.getByTestId('code-invitation-genere').textContent()).toBe(code);
    await expect.poll(async () => await lireQr(page, captures), { timeout: 20000 }).toBe(attendu);

    // A phone on the Wi-Fi can open it.
    const contexte = await navigateur.newContext({
      viewport: { width: 360, height: 740 },
      userAgent: AGENT_ANDROID,
      isMobile: true,
      hasTouch: true,
    });
    const tel = await contexte.newPage();
    await tel.goto(attendu);
    await tel.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: 30000 });
    expect(await tel.getByTestId('wifi-input-code').inputValue()).toBe(code);
    await contexte.close();
    await page.context().close();
  }, 300000);
}
