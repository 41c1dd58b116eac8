// The team and journal screens in a real Chromium against the real host: the
// owner creates a collaborator whose invitation QR Code zbar reads back as
// the shown link, revokes it, a reader signed in through the PIN screen is
// offered nothing it may not do, and the journal screen lists, verifies,
// catches a tampered entry in IndexedDB and prints a landscape PDF.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CAPTURES = '/tmp/equipe-captures';
const PIN_PROPRIETAIRE = '246810';
const PIN_LECTEUR = '975310';
const NOM_DIFFICILE = 'Awa <b>"Ndoye"</b> 😀 Mboungou-Loubaki de la Rivière Bleue';
const BASE = 'kalvor_com_kalvor_quorvane';

let hote: HoteLance;
let navigateur: Browser;
let page: Page;

function fichiersSous(dossier: string): string[] {
  return readdirSync(dossier).flatMap((nom) => {
    const chemin = join(dossier, nom);
    return statSync(chemin).isDirectory() ? fichiersSous(chemin) : [chemin];
  });
}

async function saisirPin(pin: string): Promise<void> {
  for (const chiffre of pin) {
    await page
      .getByTestId('clavier-pin-tactile')
      .getByRole('button', { name: chiffre, exact: true })
      .click();
  }
}

async function creerCollaborateur(nom: string, identifiant: string, pin: string, role: string) {
  await page.getByTestId('collab-nom').fill(nom);
  await page.getByTestId('collab-id').fill(identifiant);
  await page.getByTestId('collab-pin').fill(pin);
  await page.getByTestId('collab-mdp').fill('secret-initial');
  await page.getByTestId('collab-role').selectOption(role);
  await page.getByTestId('btn-creer-collab').click();
  await expect
    .poll(() => page.getByTestId('message-equipe').textContent(), { timeout: 60000 })
    .toMatch(/^Collaborateur créé \(premier accès protégé\)\. Invitation \d{6} valable/);
}

/** Replaces the journal by `n` correctly chained entries, hashed in the page. */
async function remplirJournal(n: number): Promise<void> {
  await page.evaluate(
    async ({ base, n }) => {
      const hex = (b: ArrayBuffer) =>
        [...new Uint8Array(b)].map((o) => o.toString(16).padStart(2, '0')).join('');
      const entrees: Record<string, string>[] = [];
      let precedent = '0'.repeat(64);
      const t0 = Date.UTC(2026, 10, 1, 8, 0, 0);
      for (let i = 0; i < n; i++) {
        const e = {
          id: `e2e-${String(i).padStart(4, '0')}`,
          horodatage: new Date(t0 + i * 60000).toISOString(),
          utilisateur: 'capitaine',
          action: i % 2 ? 'MODIFICATION' : 'AJOUT',
          cible: `joueur-${i}`,
          details: `detail ${i}`,
          hash_precedent: precedent,
        };
        const texte = [
          e.hash_precedent,
          e.horodatage,
          e.utilisateur,
          e.action,
          e.cible,
          e.details,
        ].join('|');
        const hash = hex(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(texte)));
        entrees.push({ ...e, hash_courant: hash });
        precedent = hash;
      }
      const db = await new Promise<IDBDatabase>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      // A journal as an earlier version wrote it: fields joined by "|", and no
      // seal of its last entry in the store.
      await new Promise<void>((ok, ko) => {
        const tx = db.transaction(['journal', 'meta'], 'readwrite');
        const table = tx.objectStore('journal');
        table.clear();
        tx.objectStore('meta').delete('sceau_journal');
        for (const e of entrees) table.put(e);
        tx.oncomplete = () => ok();
        tx.onerror = () => ko(tx.error);
      });
      db.close();
    },
    { base: BASE, n },
  );
}

/** Changes the details of the entry at `index` in journal order, leaving its digest. */
async function falsifierEntree(index: number): Promise<void> {
  await page.evaluate(
    async ({ base, id }) => {
      const db = await new Promise<IDBDatabase>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      await new Promise<void>((ok, ko) => {
        const tx = db.transaction('journal', 'readwrite');
        const table = tx.objectStore('journal');
        const lu = table.get(id);
        lu.onsuccess = () => table.put({ ...lu.result, details: 'montant 5000 -> 50000' });
        tx.oncomplete = () => ok();
        tx.onerror = () => ko(tx.error);
      });
      db.close();
    },
    { base: BASE, id: `e2e-${String(index).padStart(4, '0')}` },
  );
}

beforeAll(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 800 } });
  await contexte.grantPermissions(['clipboard-read', 'clipboard-write'], {
    origin: new URL(hote.url).origin,
  });
  page = await contexte.newPage();
  await page.goto(hote.url);
  await page.getByTestId('champ-identifiant').fill('capitaine');
  await page.getByTestId('champ-pin').fill(PIN_PROPRIETAIRE);
  await page.getByTestId('champ-pin-confirmation').fill(PIN_PROPRIETAIRE);
  await page.getByTestId('bouton-etape-suivante').click();
  await page.getByTestId('champ-structure').fill('AS Quartier Moungali');
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('btn-code-secours-note').click();
  await page.getByTestId('ecran-accueil').waitFor({ timeout: 60000 });
}, 120000);

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

describe('écran Équipe & Wi-Fi', () => {
  it('creates an operator whose invitation QR Code reads back as the shown link', async () => {
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('ecran-equipe').waitFor();
    // The organisation is in Congo: the number starts with its dialling code.
    expect(await page.getByTestId('collab-whatsapp').inputValue()).toBe('+242 ');
    expect(await page.getByTestId('collab-role').inputValue()).toBe('operateur');

    await page.getByTestId('btn-creer-collab').click();
    // The check reads the accounts first: the message comes a moment after the press.
    await expect
      .poll(() => page.getByTestId('message-equipe').textContent())
      .toBe(
        "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
      );
    await page.getByTestId('collab-pin').fill('12a4 56');
    expect(await page.getByTestId('collab-pin').inputValue()).toBe('12456');

    await creerCollaborateur(NOM_DIFFICILE, '  Awa ', '135790', 'operateur');
    const code = (await page.getByTestId('code-invitation-genere').textContent()) ?? '';
    expect(code).toMatch(/^\d{6}$/);
    const lien = await page.getByTestId('lien-invitation-genere').textContent();
    expect(lien).toBe(`${new URL(hote.url).origin}/rejoindre-equipe?invite=${code}`);
    // The fields holding secrets and names are emptied; role and phone stay.
    expect(await page.getByTestId('collab-nom').inputValue()).toBe('');
    expect(await page.getByTestId('collab-pin').inputValue()).toBe('');
    expect(await page.getByTestId('collab-whatsapp').inputValue()).toBe('+242 ');

    const qr = page.getByTestId('qr-invitation-wifi');
    expect(await qr.getAttribute('alt')).toBe(`QR Code invitation ${code}`);
    const boite = await qr.boundingBox();
    expect([boite?.width, boite?.height]).toEqual([176, 176]);
    const capture = join(CAPTURES, 'qr.png');
    await qr.screenshot({ path: capture });
    expect(execFileSync('zbarimg', ['--raw', '-q', capture]).toString().trim()).toBe(lien);

    // The name is shown as text, markup characters and emoji included.
    const ligne = page.getByTestId('ligne-compte-awa');
    expect(await ligne.locator('td').nth(1).textContent()).toBe(NOM_DIFFICILE);
    expect(await page.locator('b', { hasText: 'Ndoye' }).count()).toBe(0);
    expect(await page.getByTestId('message-invitation').textContent()).toContain(
      `Bonjour *${NOM_DIFFICILE}*,`,
    );
    expect(await ligne.textContent()).toContain('Opérateur');
    expect(await ligne.textContent()).toContain('À personnaliser');
    await page.getByRole('button', { name: 'Copier le lien' }).click();
    await expect
      .poll(() => page.getByTestId('message-equipe').textContent())
      .toBe("Lien d'invitation exact copié dans le presse-papiers.");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(lien);

    await page.getByTestId('input-rejoindre-code').fill(code);
    await page.getByTestId('btn-valider-code').click();
    await expect
      .poll(() => page.getByTestId('message-equipe').textContent())
      .toBe(
        `Invitation ${code} vérifiée et validée pour ${NOM_DIFFICILE} (awa). Ce collaborateur peut se connecter.`,
      );

    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(CAPTURES, 'equipe-390.png'), fullPage: true });
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(
      390,
    );
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.screenshot({ path: join(CAPTURES, 'equipe-1280.png'), fullPage: true });
  }, 120000);

  it('revokes: the row says Révoqué with Réactiver and no invitation button', async () => {
    const ligne = page.getByTestId('ligne-compte-awa');
    await ligne.getByRole('button', { name: 'Révoquer' }).click();
    await expect
      .poll(() => page.getByTestId('message-equipe').textContent())
      .toBe('Accès de awa révoqué immédiatement.');
    await ligne.getByRole('button', { name: 'Réactiver' }).waitFor();
    expect(await ligne.textContent()).toContain('Révoqué');
    expect(await ligne.getByRole('button', { name: 'Inviter (15 min)' }).count()).toBe(0);
    expect(await page.getByTestId('ligne-compte-capitaine').textContent()).toContain('Maître');
  });
});

describe('écran du journal', () => {
  it('lists 80 of 200 entries, verifies them and prints a landscape PDF', async () => {
    await remplirJournal(200);
    await page.getByTestId('nav-journal').click();
    await page.getByTestId('ecran-journal').waitFor();
    await expect.poll(() => page.getByTestId('btn-copier-hash-journal').count()).toBe(80);
    await page.getByTestId('btn-verifier-journal').click();
    await expect
      .poll(() => page.getByTestId('resultat-journal').textContent(), { timeout: 30000 })
      .toBe('Chaîne SHA-256 intacte (200 entrées).');

    const copies = page.getByTestId('btn-copier-hash-journal');
    await copies.nth(0).click();
    await expect.poll(() => copies.nth(0).textContent()).toContain('Copié');
    await copies.nth(1).click();
    await expect.poll(() => copies.nth(1).textContent()).toContain('Copié');
    expect(await copies.nth(0).textContent()).not.toContain('Copié');
    const infobulle = (await copies.nth(1).getAttribute('title')) ?? '';
    expect(infobulle).toMatch(/^Copier l'empreinte intégrale : [0-9a-f]{64}$/);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(infobulle.slice(-64));

    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(CAPTURES, 'journal-390.png'), fullPage: true });
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(
      390,
    );
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.screenshot({ path: join(CAPTURES, 'journal-1280.png') });

    const avant = new Set(fichiersSous(hote.dossierDocuments));
    // The host writes a hidden temporary file and renames it: only the PDF counts.
    const nouveauxPdf = () =>
      fichiersSous(hote.dossierDocuments).filter((f) => !avant.has(f) && f.endsWith('.pdf'));
    await page.getByTestId('btn-pdf-journal').click();
    await page.getByTestId('apercu-telecharger-pdf').click();
    await expect.poll(() => nouveauxPdf().length, { timeout: 60000 }).toBe(1);
    const pdf = nouveauxPdf()[0];
    expect(pdf).toMatch(/\/Journal-Audit-SHA256-qvn-landscape\.pdf$/);
    const info = execFileSync('pdfinfo', [pdf]).toString();
    const [largeur, hauteur] = (/Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info) ?? [])
      .slice(1)
      .map(Number);
    expect(largeur).toBeGreaterThan(hauteur);
    const texte = execFileSync('pdftotext', ['-layout', pdf, '-']).toString();
    // Document titles are set in capitals on the page.
    expect(texte.toLocaleLowerCase('fr')).toContain("journal d'audit chaîné sha-256");
    expect(texte).toContain('Chaîne SHA-256 intacte (200 entrées).');
    await page.getByTestId('fermer-apercu').click();
  }, 120000);

  it('finds a tampered entry at its index', async () => {
    await falsifierEntree(57);
    await page.getByTestId('btn-verifier-journal').click();
    await expect
      .poll(() => page.getByTestId('resultat-journal').textContent(), { timeout: 30000 })
      .toMatch(
        /^L'entrée n° 58 du \d{2}\/\d{2}\/\d{4} à \d{2}:\d{2} a été modifiée ou supprimée après coup\.$/,
      );
  });
});

describe('rôle Lecteur', () => {
  it('offers a reader no team, journal or settings entry and no write button', async () => {
    await remplirJournal(0);
    await page.goto(hote.url);
    await page.getByTestId('nav-equipe').click();
    await creerCollaborateur('Léa Reader', 'lea', PIN_LECTEUR, 'lecteur');
    // The PIN screen reads the accounts as stored.
    await page.reload();
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('ecran-connexion').waitFor();
    await page.getByTestId('login-identifiant').selectOption('lea');
    await saisirPin(PIN_LECTEUR);
    await page.getByTestId('clavier-pin-tactile').getByRole('button', { name: 'OK' }).click();
    await page.getByTestId('ecran-accueil').waitFor({ timeout: 60000 });

    const interdits =
      '[data-testid$="equipe"], [data-testid$="journal"], [data-testid*="parametres"]';
    expect(await page.locator(interdits).count()).toBe(0);
    expect(await page.getByTestId('charger-exemples-accueil').count()).toBe(0);

    await page.getByTestId('nav-module1').click();
    await page.getByTestId('module-module1').waitFor();
    expect(await page.getByTestId('compte-module1').textContent()).toMatch(/ · Lecture seule$/);
    expect(await page.getByTestId('ajouter-module1').count()).toBe(0);
    expect(await page.getByTestId('csv-import-module1').count()).toBe(0);

    // On a phone, the drawers carry no entry either.
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').waitFor();
    expect(await page.locator(interdits).count()).toBe(0);
    await page.getByTestId('fermer-drawer-modules').click();
    await page.getByTestId('btn-nav-plus').click();
    expect(await page.locator(interdits).count()).toBe(0);
    await page.setViewportSize({ width: 1280, height: 800 });
  }, 120000);
});
