// Sync packages between two principal devices: two real hosts with their
// own data folders and two browser contexts. A package exported on A is
// imported on B; the same record edited on both sides gives one conflict
// each way, settled in the dialog; importing again reports nothing new.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ouvrirModule, ouvrirPageProprietaire } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const NOM_BASE = 'kalvor_com_kalvor_quorvane';

let hoteA: HoteLance;
let hoteB: HoteLance;
let navigateur: Browser;

function optionsHote() {
  const web = process.env.KALVOR_E2E_DOSSIER_WEB;
  return { dossierWeb: web ? resolve(web) : undefined };
}

beforeAll(async () => {
  hoteA = await demarrerHote(optionsHote());
  hoteB = await demarrerHote(optionsHote());
  navigateur = await lancerChromium();
});

afterAll(async () => {
  await navigateur?.close();
  await hoteA?.arreter();
  await hoteB?.arreter();
});

function fichiers(dossier: string): string[] {
  return readdirSync(dossier).flatMap((nom) => {
    const chemin = join(dossier, nom);
    return statSync(chemin).isDirectory() ? fichiers(chemin) : [chemin];
  });
}

/** Exports a package on that page and returns the file the host wrote. */
async function exporter(page: Page, hote: HoteLance): Promise<string> {
  const avant = new Set(fichiers(hote.dossierDocuments));
  const message = page.getByTestId('message-equipe');
  await expect.poll(async () => message.textContent()).not.toContain('Paquet de synchronisation');
  await page.getByTestId('btn-exporter-paquet-sync').click();
  await message.getByText('Paquet de synchronisation exporté').waitFor();
  const nouveau = fichiers(hote.dossierDocuments).find(
    (f) => !avant.has(f) && /sync-qvn-\d+\.json$/.test(f),
  );
  expect(nouveau).toBeDefined();
  return nouveau!;
}

async function importer(page: Page, chemin: string): Promise<string> {
  await page.getByTestId('input-importer-paquet-sync').setInputFiles({
    name: 'paquet.json',
    mimeType: 'application/json',
    buffer: readFileSync(chemin),
  });
  const message = page.getByTestId('message-equipe');
  await message.getByText('Synchronisation :').waitFor();
  return (await message.textContent()) ?? '';
}

async function joueur(page: Page, nom: string): Promise<Record<string, unknown> | undefined> {
  const liste = await page.evaluate(
    ([base]) =>
      new Promise<Record<string, unknown>[]>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const l = r.result
            .transaction('joueurs_quorvane')
            .objectStore('joueurs_quorvane')
            .getAll();
          l.onsuccess = () => {
            r.result.close();
            ok(l.result as Record<string, unknown>[]);
          };
        };
      }),
    [NOM_BASE] as const,
  );
  return liste.find((f) => f.nom_surnom === nom);
}

async function modifierButs(page: Page, nom: string, buts: string): Promise<void> {
  await ouvrirModule(page, 'module1');
  await page
    .getByTestId('liste-module1')
    .locator('tr', { hasText: nom })
    .getByTestId('modifier-ligne-module1')
    .click();
  await page.getByTestId('champ-buts_saison').fill(buts);
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('message-info-module').getByText('Modifications enregistrées.').waitFor();
}

async function equipe(page: Page): Promise<void> {
  await page.getByTestId('nav-equipe').click();
  await page.getByTestId('actions-paquets-sync').waitFor();
}

describe('paquets de synchronisation entre deux appareils principaux', () => {
  it('exporte, importe, arbitre un conflit dans chaque sens, puis ne trouve plus rien', async () => {
    const a = await ouvrirPageProprietaire(navigateur, hoteA.url, 1280);
    const b = await ouvrirPageProprietaire(navigateur, hoteB.url, 1280);

    await ouvrirModule(a, 'module1');
    await a.getByTestId('ajouter-module1').click();
    await a.getByTestId('champ-nom_surnom').fill('Ulrich Bouanga');
    await a.getByTestId('champ-telephone_joueur').fill('+242 06 555 12 34');
    await a.getByTestId('champ-numero_maillot').fill('9');
    await a.getByTestId('champ-buts_saison').fill('1');
    await a.getByTestId('bouton-enregistrer').click();
    await a.getByTestId('message-info-module').getByText('Enregistrement créé').waitFor();

    await equipe(a);
    const premier = await exporter(a, hoteA);
    await equipe(b);
    expect(await importer(b, premier)).toContain(
      'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(Number((await joueur(b, 'Ulrich Bouanga'))?.version_enregistrement)).toBe(1);

    // Both sides edit the same player from version 1.
    await modifierButs(a, 'Ulrich Bouanga', '10');
    await modifierButs(b, 'Ulrich Bouanga', '20');
    await equipe(a);
    const deA = await exporter(a, hoteA);
    await equipe(b);
    const deB = await exporter(b, hoteB);

    // On B: A's package gives one conflict; B keeps its own version.
    expect(await importer(b, deA)).toContain(
      '0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s)',
    );
    const modaleB = b.getByTestId('modal-conflits-sync');
    await modaleB.waitFor();
    expect(await b.getByTestId('titre-conflits-sync').textContent()).toBe(
      'Conflit de synchronisation (1 restant)',
    );
    expect(await modaleB.textContent()).toContain('Conflit paquet local (.json)');
    expect(await modaleB.locator('tr[data-difference="oui"]').textContent()).toMatch(/20.*10/);
    await b.getByTestId('conflit-garder-local').click();
    await modaleB.waitFor({ state: 'detached' });
    await b.getByTestId('message-equipe').getByText('(version locale conservée)').waitFor();
    const surB = await joueur(b, 'Ulrich Bouanga');
    expect(Number(surB?.buts_saison)).toBe(20);
    expect(Number(surB?.version_enregistrement)).toBe(3);

    // On A: B's package gives one conflict; A takes B's version.
    await equipe(a);
    expect(await importer(a, deB)).toContain('1 conflit(s)');
    await a.getByTestId('modal-conflits-sync').waitFor();
    await a.getByTestId('conflit-prendre-distant').click();
    await a.getByTestId('modal-conflits-sync').waitFor({ state: 'detached' });
    const surA = await joueur(a, 'Ulrich Bouanga');
    expect(Number(surA?.buts_saison)).toBe(20);
    expect(Number(surA?.version_enregistrement)).toBe(3);

    // Both agree now: a new exchange finds nothing to do.
    const final = await exporter(a, hoteA);
    expect(await importer(b, final)).toContain(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await b.getByTestId('modal-conflits-sync').count()).toBe(0);
  });
});
