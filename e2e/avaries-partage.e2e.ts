// The sharing card through the real host's faults: after the host is
// killed the badge stops saying that phones can connect, and a state file
// found damaged at the next start is said in French on the card. Runs in
// its own network namespace, like the team road.
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { deverrouillerSiBesoin, ouvrirPageProprietaire } from './fiches-outils';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;

function dossierWeb(): string | undefined {
  const web = process.env.KALVOR_E2E_DOSSIER_WEB;
  return web ? resolve(web) : undefined;
}

if (!dansEspaceReseau()) {
  it('avaries du partage : dans un espace réseau isolé', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename);
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
} else {
  let hote: HoteLance;
  let navigateur: Browser;

  beforeAll(async () => {
    hote = await demarrerHote({ dossierWeb: dossierWeb() });
    navigateur = await lancerChromium();
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  it('le badge suit un arrêt brutal et la carte dit le fichier d’état endommagé', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('btn-toggle-wifi').click();
    const badge = page.getByTestId('badge-serveur-wifi');
    await badge.getByText(`Actif · ${URL_LAN}`).waitFor({ timeout: 60000 });

    // The host dies: within a period the badge no longer says it runs.
    const fin = new Promise<void>((ok) => hote.processus.once('exit', () => ok()));
    hote.processus.kill('SIGKILL');
    await fin;
    await badge.getByText('Serveur Wi-Fi arrêté').waitFor({ timeout: 15000 });

    // Its state file is found damaged at the next start.
    const dossierEtat = join(hote.dossierDonnees, 'KALVOR', 'com.kalvor.quorvane');
    mkdirSync(dossierEtat, { recursive: true });
    writeFileSync(join(dossierEtat, 'wifi_state.json'), 'null');
    hote = await demarrerHote({ dossierWeb: dossierWeb(), reprise: hote });
    await page.reload();
    await deverrouillerSiBesoin(page);
    await page.getByTestId('nav-equipe').click();
    if (!((await badge.textContent()) ?? '').startsWith('Actif')) {
      await page.getByTestId('btn-toggle-wifi').click();
    }
    await badge.getByText(`Actif · ${URL_LAN}`).waitFor({ timeout: 60000 });
    const avis = page.getByTestId('avis-avarie-wifi');
    await avis.waitFor({ timeout: 15000 });
    const texte = (await avis.textContent()) ?? '';
    expect(texte).toContain("Le fichier d'état du partage Wi-Fi était endommagé");
    expect(texte).toMatch(/wifi_state\.json\.endommage-\d{8}-\d{6}/);
    expect(readdirSync(dossierEtat).some((n) => /\.endommage-\d{8}-\d{6}$/.test(n))).toBe(true);
  }, 240000);
}
