// Settings, encrypted backup and home summary in a real Chromium against the
// real host: a backup saved into the documents folder and opened here with
// Node's own crypto, erase and restore with the counts coming back, a wrong
// phrase changing nothing, a large logo stored scaled and drawn in the PDF,
// the summary PDF read with poppler, and the WebAssembly PBKDF2 of the built
// page (on the page and in its worker) against Node's PBKDF2.
import { execFileSync } from 'node:child_process';
import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import {
  fichiersSous,
  lireTable,
  NOM_BASE,
  ouvrirPageProprietaire,
  PIN_PROPRIETAIRE,
  TABLES_MODULES as TABLES,
} from './fiches-outils';
import { compilerPbkdf2Wasm } from '../web/security/wasm/plugin-vite';

const PHRASE = 'Phrase du club éà ⚽';

let hote: HoteLance;
let navigateur: Browser;
let page: Page;

async function totalAccueil(): Promise<number> {
  await page.getByTestId('nav-accueil').click();
  return Number(await page.getByTestId('kpi-total-fiches').textContent());
}

async function ouvrirParametres(): Promise<void> {
  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('ecran-parametres').waitFor();
}

/** Nothing wider than the window; a full-page capture is left in /tmp for a look. */
async function sansDebordement(p: Page, nom: string): Promise<void> {
  const largeurs = await p.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
  expect(largeurs[0]).toBeLessThanOrEqual(largeurs[1]);
  await p.screenshot({ path: `/tmp/${nom}.png`, fullPage: true });
}

const message = () => page.getByTestId('message-parametres').getByRole('status');

/** Whole inside the window, and what shows at its middle is the element itself. */
function enVue(element: Locator): Promise<boolean> {
  return element.evaluate((e) => {
    const r = e.getBoundingClientRect();
    const dessus = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return r.top >= 0 && r.bottom <= innerHeight && !!dessus && e.contains(dessus);
  });
}

/** In view, and whole inside the visible part of its scrolling dialog. */
function entierDansDialogue(element: Locator): Promise<boolean> {
  return element.evaluate((e) => {
    const r = e.getBoundingClientRect();
    const cadre = e.closest('[role=dialog]')!.getBoundingClientRect();
    const dessus = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return r.top >= cadre.top && r.bottom <= cadre.bottom && !!dessus && e.contains(dessus);
  });
}

async function restaurer(chemin: string, phrase: string): Promise<void> {
  await page.getByTestId('input-restaurer-sauvegarde').setInputFiles(chemin);
  await page.getByTestId('input-phrase-sauvegarde').fill(phrase);
  await page.getByTestId('confirmer-sauvegarde').click();
}

// The host opens folders with the first xdg-open on its PATH: this one
// writes down what it was given.
const outils = mkdtempSync(join(tmpdir(), 'kalvor-e2e-dossier-'));
const ouvert = join(outils, 'ouvert.txt');

beforeAll(async () => {
  writeFileSync(join(outils, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${ouvert}'\n`);
  chmodSync(join(outils, 'xdg-open'), 0o755);
  hote = await demarrerHote({
    environnement: { PATH: `${outils}:${process.env.PATH ?? ''}` },
  });
  navigateur = await lancerChromium();
  page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 800);
}, 180000);

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

describe('sauvegarde chiffrée', () => {
  let fichier = '';
  let total = 0;

  it('exporte un fichier que Node déchiffre seul', async () => {
    await page.getByTestId('charger-exemples-accueil').click();
    await expect
      .poll(async () => Number(await page.getByTestId('kpi-total-fiches').textContent()))
      .toBeGreaterThan(0);
    total = Number(await page.getByTestId('kpi-total-fiches').textContent());
    await ouvrirParametres();
    const avant = new Set(fichiersSous(hote.dossierDocuments));
    await page.getByTestId('btn-exporter-sauvegarde').click();
    // Tab goes round the dialog's four controls, never to the page behind.
    const ordre: string[] = [];
    for (let i = 0; i < 5; i++) {
      ordre.push(
        await page.evaluate(
          () => document.activeElement?.textContent || document.activeElement?.id || '',
        ),
      );
      await page.keyboard.press('Tab');
    }
    expect(ordre).toEqual([
      'phrase-sec',
      'phrase-sec-confirmation',
      'Annuler',
      'Chiffrer et enregistrer',
      'phrase-sec',
    ]);
    await page.getByTestId('input-phrase-sauvegarde').fill('court');
    await page.getByTestId('confirmer-sauvegarde').click();
    await expect
      .poll(() => page.getByTestId('erreur-sauvegarde').textContent())
      .toBe('La phrase secrète doit contenir au moins 6 caractères.');
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    // A typo in the second entry exports nothing.
    await page.getByTestId('input-phrase-confirmation').fill(`${PHRASE}x`);
    await page.getByTestId('confirmer-sauvegarde').click();
    await expect
      .poll(() => page.getByTestId('erreur-sauvegarde').textContent())
      .toBe('Les deux saisies de la phrase secrète ne correspondent pas.');
    expect(fichiersSous(hote.dossierDocuments).filter((f) => !avant.has(f))).toEqual([]);
    await page.getByTestId('input-phrase-confirmation').fill(PHRASE);
    await page.getByTestId('confirmer-sauvegarde').click();
    await expect
      .poll(() => message().textContent(), { timeout: 60000 })
      .toContain('Sauvegarde chiffrée AES-256-GCM créée.');
    expect(await page.getByTestId('modal-sauvegarde').count()).toBe(0);
    // The message card sits at the top of the page, far above the button: it
    // comes into view, clear of the top bar.
    await expect.poll(() => enVue(page.getByTestId('message-parametres'))).toBe(true);
    const nouveaux = fichiersSous(hote.dossierDocuments).filter((f) => !avant.has(f));
    expect(nouveaux).toHaveLength(1);
    fichier = nouveaux[0];
    expect(fichier).toMatch(/qvn-sauvegarde-\d{13}\.kalvor\.json$/);
    // The message names the file whole; its folder, spaces and all, shows on demand.
    expect(await message().locator('strong').textContent()).toBe(basename(fichier));
    await message().getByRole('button', { name: 'voir le dossier' }).click();
    expect(await message().locator('.kalvor-message-dossier').textContent()).toBe(
      `${dirname(fichier)}/`,
    );
    // "Ouvrir le dossier" hands the file manager the folder, not the file.
    await message().getByTestId('btn-ouvrir-dossier').click();
    await expect
      .poll(() => (existsSync(ouvert) ? readFileSync(ouvert, 'utf8') : ''))
      .toBe(`${dirname(fichier)}\n`);

    const texte = readFileSync(fichier, 'utf8');
    expect(texte).toContain('\n  "version": 1,\n');
    const env = JSON.parse(texte) as Record<string, unknown>;
    expect(env).toMatchObject({
      algorithme: 'AES-256-GCM',
      kdf: 'PBKDF2-SHA-256',
      iterations: 600000,
    });
    const donnees = Buffer.from(env.donnees as number[]);
    const cle = pbkdf2Sync(
      Buffer.from(PHRASE, 'utf8'),
      Buffer.from(env.sel as number[]),
      600000,
      32,
      'sha256',
    );
    const dechiffreur = createDecipheriv('aes-256-gcm', cle, Buffer.from(env.iv as number[]));
    dechiffreur.setAuthTag(donnees.subarray(donnees.length - 16));
    const clair = Buffer.concat([
      dechiffreur.update(donnees.subarray(0, -16)),
      dechiffreur.final(),
    ]);
    const contenu = JSON.parse(clair.toString('utf8')) as Record<string, unknown>;
    expect(Object.keys(contenu)).toEqual([
      'application',
      'exporte_le',
      'structure',
      ...TABLES,
      'disponibilites',
    ]);
    expect(contenu.application).toBe('com.kalvor.quorvane');
    expect(TABLES.reduce((n, t) => n + (contenu[t] as unknown[]).length, 0)).toBe(total);
  }, 240000);

  it('restaure après effacement ; une mauvaise phrase ne change rien', async () => {
    await page.getByTestId('btn-effacer-exemples').click();
    await expect
      .poll(() => message().textContent())
      .toBe(`${total} exemples supprimés (vos fiches réelles sont préservées).`);

    // On a small phone the dialog scrolls: its error and its buttons stay in sight.
    // The phrase is sent with Enter: a click would scroll the button into view.
    await page.setViewportSize({ width: 320, height: 560 });
    await page.getByTestId('input-restaurer-sauvegarde').setInputFiles(fichier);
    expect(await entierDansDialogue(page.getByTestId('confirmer-sauvegarde'))).toBe(true);
    await page.getByTestId('input-phrase-sauvegarde').fill('mauvaise phrase');
    await page.keyboard.press('Enter');
    await expect
      .poll(() => page.getByTestId('erreur-sauvegarde').textContent(), { timeout: 60000 })
      .toBe('Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
    expect(await page.getByTestId('avertissement-restauration').textContent()).toContain(
      'seront remplacées',
    );
    for (const id of ['erreur-sauvegarde', 'confirmer-sauvegarde']) {
      expect(await entierDansDialogue(page.getByTestId(id)), id).toBe(true);
    }
    await page.screenshot({ path: '/tmp/restauration-erreur-320.png' });
    await page.setViewportSize({ width: 1280, height: 800 });
    // The erase's message went when the file was chosen: under the dialog it
    // would read as this restore's outcome.
    expect(await page.getByTestId('message-parametres').count()).toBe(0);
    // Back closes the dialog.
    await page.goBack();
    await expect.poll(() => page.getByTestId('modal-sauvegarde').count()).toBe(0);
    expect(await totalAccueil()).toBe(0);

    await ouvrirParametres();
    await restaurer(fichier, PHRASE);
    await expect
      .poll(() => message().textContent(), { timeout: 60000 })
      .toBe(`Sauvegarde restaurée : 5 module(s), ${total} fiche(s).`);
    expect(await totalAccueil()).toBe(total);

    // Restored again after a record changed, one went and one came: the
    // store ends as the first restore left it, index members included.
    const restaurees = await Promise.all(TABLES.map((t) => lireTable(page, t)));
    await page.evaluate(
      ([base, joueurs, matchs, materiel]) =>
        new Promise<void>((ok, ko) => {
          const r = indexedDB.open(base);
          r.onerror = () => ko(r.error);
          r.onsuccess = () => {
            const t = r.result.transaction([joueurs, matchs, materiel], 'readwrite');
            const j = t.objectStore(joueurs).getAll();
            j.onsuccess = () => {
              t.objectStore(joueurs).put({ ...j.result[0], nom_surnom: 'Modifié' });
            };
            const m = t.objectStore(matchs).getAllKeys();
            m.onsuccess = () => t.objectStore(matchs).delete(m.result[0]);
            t.objectStore(materiel).put({ id: 'en-trop', designation: 'Plots' });
            t.oncomplete = () => {
              r.result.close();
              ok();
            };
            t.onerror = () => ko(t.error);
          };
        }),
      [NOM_BASE, TABLES[0], TABLES[1], TABLES[3]] as const,
    );
    await ouvrirParametres();
    await restaurer(fichier, PHRASE);
    await expect
      .poll(() => message().textContent(), { timeout: 60000 })
      .toBe(`Sauvegarde restaurée : 5 module(s), ${total} fiche(s).`);
    expect(await Promise.all(TABLES.map((t) => lireTable(page, t)))).toStrictEqual(restaurees);
  }, 240000);
});

describe('logo et synthèse', () => {
  it('réduit un logo 4000 × 3000 et le place dans l’aperçu et le PDF de synthèse', async () => {
    /** A two-colour picture drawn by the page, written to a file of the given name. */
    const dessiner = async (nom: string, largeur: number, hauteur: number, type: string) => {
      const base64 = await page.evaluate(
        async ([l, h, t]) => {
          const toile = new OffscreenCanvas(l, h);
          const c = toile.getContext('2d')!;
          c.fillStyle = '#0a6';
          c.fillRect(0, 0, l, h);
          c.fillStyle = '#fc0';
          c.fillRect(l / 5, h / 5, (l * 3) / 5, (h * 3) / 5);
          const blob = await toile.convertToBlob({ type: t, quality: 0.9 });
          const octets = new Uint8Array(await blob.arrayBuffer());
          let binaire = '';
          for (const o of octets) binaire += String.fromCharCode(o);
          return btoa(binaire);
        },
        [largeur, hauteur, type] as const,
      );
      const chemin = join(hote.dossierTemporaire, nom);
      writeFileSync(chemin, Buffer.from(base64, 'base64'));
      return chemin;
    };
    const apercuImage = (alt: string) =>
      page
        .getByAltText(alt)
        .evaluate((i: HTMLImageElement) => [
          i.naturalWidth,
          i.naturalHeight,
          i.src.slice(0, i.src.indexOf(',') + 1),
        ]);
    await ouvrirParametres();
    // A WebP saved under a .jpg name, as phones do: stored as the PNG the PDF reads.
    const cachet = await dessiner('cachet.jpg', 300, 200, 'image/webp');
    await page.getByTestId('param-importer-cachet').setInputFiles(cachet);
    await expect
      .poll(() => message().textContent(), { timeout: 60000 })
      .toBe('Visuel importé et activé pour vos documents A4.');
    expect(await apercuImage('Aperçu cachet')).toEqual([300, 200, 'data:image/png;base64,']);
    // The signature is chosen while the large logo is still being scaled: it
    // is stored first, and the logo's save, coming later, keeps it.
    const logo = await dessiner('logo.jpg', 4000, 3000, 'image/jpeg');
    const signature = await dessiner('signature.png', 240, 80, 'image/png');
    await page.getByTestId('param-importer-logo').setInputFiles(logo);
    await page.getByTestId('param-importer-signature').setInputFiles(signature);
    await expect.poll(() => page.getByAltText('Aperçu logo').count(), { timeout: 60000 }).toBe(1);
    expect(await message().textContent()).toBe('Visuel importé et activé pour vos documents A4.');
    expect(await apercuImage('Aperçu logo')).toEqual([1200, 900, 'data:image/jpeg;base64,']);
    expect(await apercuImage('Aperçu signature')).toEqual([240, 80, 'data:image/png;base64,']);
    const stockees = await lireTable<{ cle: string }>(page, 'parametres');
    expect(stockees.map((p) => p.cle)).toEqual(
      expect.arrayContaining(['structure.logoDataUrl', 'structure.signatureDataUrl']),
    );
    expect(await page.getByTestId('param-case-logo').isChecked()).toBe(true);
    await sansDebordement(page, 'parametres-1280');

    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    const apercu = page.locator('[role=dialog] img[src^="data:image/jpeg"]');
    await expect.poll(() => apercu.count(), { timeout: 60000 }).toBeGreaterThan(0);
    const avant = new Set(fichiersSous(hote.dossierDocuments));
    await page.getByTestId('apercu-telecharger-pdf').click();
    await expect
      .poll(() => page.getByTestId('barre-doc-inferieure').getByRole('status').textContent(), {
        timeout: 90000,
      })
      .toContain('Fichier enregistré dans');
    const pdf = fichiersSous(hote.dossierDocuments).filter((f) => !avant.has(f));
    expect(pdf).toHaveLength(1);
    expect(pdf[0]).toMatch(/Synthese-qvn-portrait\.pdf$/);
    const images = execFileSync('pdfimages', ['-list', pdf[0]]).toString();
    expect(images).toMatch(/\s1200\s+900\s/);
    expect(images).toMatch(/\s300\s+200\s/);
    const texte = execFileSync('pdftotext', ['-layout', pdf[0], '-']).toString();
    for (const nom of ['Joueurs', 'Matchs', 'Entra', 'Mat', 'Caisse']) expect(texte).toContain(nom);
    expect(texte).toContain('TOTAL GÉNÉRAL');
    await page.screenshot({ path: join('/tmp', 'synthese-1280.png') });
  }, 240000);
});

describe('identité non enregistrée', () => {
  it('demande avant de quitter les paramètres ; quitter sans enregistrer remet l’identité enregistrée', async () => {
    // The summary's viewer, left open by the test before, closes on Escape.
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('[role=dialog]').count()).toBe(0);
    await ouvrirParametres();
    const nom = page.getByTestId('param-nom-org');
    const enregistre = await nom.inputValue();
    const titreAccueil = () => page.getByTestId('ecran-accueil').locator('h1').textContent();
    await nom.fill('AS Saisie en cours');
    // Home, then the browser's Back: each asks, and staying keeps what was typed.
    for (const quitter of [
      () => page.getByTestId('nav-accueil').click(),
      () => page.goBack().then(() => undefined),
    ]) {
      await quitter();
      await page.getByTestId('modal-protection-nav').waitFor();
      await page.getByTestId('btn-protection-continuer').click();
      expect(await nom.inputValue()).toBe('AS Saisie en cours');
    }
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('btn-protection-quitter').click();
    // The stored identity is put back as the settings screen goes, one render after home.
    await expect.poll(titreAccueil).toBe(`Tableau de bord — ${enregistre}`);
    await ouvrirParametres();
    expect(await nom.inputValue()).toBe(enregistre);
    // A blank name is not stored: the page says so in French.
    await nom.fill('   ');
    await page.getByTestId('btn-sauver-structure').click();
    await expect
      .poll(() => message().textContent())
      .toBe("Indiquez le nom de l'entreprise : il figure en tête de chaque document.");
    // Saved, it leaves without a question and stays.
    await nom.fill('AS Plateau Enregistré');
    await page.getByTestId('btn-sauver-structure').click();
    await expect
      .poll(() => message().textContent())
      .toBe('Identité et préférences documentaires enregistrées.');
    await page.getByTestId('nav-accueil').click();
    expect(await titreAccueil()).toBe('Tableau de bord — AS Plateau Enregistré');
    expect(await page.getByTestId('modal-protection-nav').count()).toBe(0);

    // A name without a space wraps on a 320 px phone instead of widening the page.
    const long = 'ASPLATEAU'.repeat(20);
    await ouvrirParametres();
    await nom.fill(long);
    await page.getByTestId('btn-sauver-structure').click();
    await expect
      .poll(() => message().textContent())
      .toBe('Identité et préférences documentaires enregistrées.');
    await page.getByTestId('nav-accueil').click();
    await page.setViewportSize({ width: 320, height: 700 });
    expect(await titreAccueil()).toBe(`Tableau de bord — ${long}`);
    await sansDebordement(page, 'accueil-nom-long-320');
    // The summary's sheets carry the name in their footer: it wraps inside the sheet.
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    const pieds = page.locator('.kalvor-a4-pied');
    await expect.poll(() => pieds.count(), { timeout: 60000 }).toBeGreaterThan(0);
    const debords = await pieds.evaluateAll((liste) =>
      liste.flatMap((pied) => {
        const bord = pied.getBoundingClientRect().right;
        return [...pied.children]
          .map((enfant) => enfant.getBoundingClientRect().right - bord)
          .filter((ecart) => ecart > 0.5);
      }),
    );
    expect(debords).toEqual([]);
    await page.screenshot({ path: '/tmp/synthese-nom-long-320.png' });
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('[role=dialog]').count()).toBe(0);
    await page.setViewportSize({ width: 1280, height: 800 });
  }, 120000);
});

describe('PBKDF2 WebAssembly de la page construite', () => {
  it('donne sur la page sans Web Crypto et dans son ouvrier le même résultat que Node', async () => {
    // A phone on the LAN reaches the page over plain http: no crypto.subtle there.
    const contexte = await navigateur.newContext({ viewport: { width: 390, height: 844 } });
    await contexte.addInitScript(() => {
      Object.defineProperty(Crypto.prototype, 'subtle', { get: () => undefined });
    });
    const telephone = await contexte.newPage();
    const h2 = await demarrerHote();
    try {
      await telephone.goto(h2.url);
      expect(await telephone.evaluate(() => typeof crypto.subtle)).toBe('undefined');
      await telephone.getByTestId('champ-identifiant').fill('capitaine');
      await telephone.getByTestId('champ-pin').fill(PIN_PROPRIETAIRE);
      await telephone.getByTestId('champ-pin-confirmation').fill(PIN_PROPRIETAIRE);
      await telephone.getByTestId('bouton-etape-suivante').click();
      await telephone.getByTestId('bouton-creer-proprietaire').click();
      await telephone.getByTestId('btn-code-secours-note').click({ timeout: 120000 });
      await telephone.getByTestId('barre-navigation-bas').waitFor({ timeout: 120000 });
      const compte = await telephone.evaluate(
        () =>
          new Promise<{ sel_hex: string; pin_hash_hex: string }>((ok, ko) => {
            const r = indexedDB.open('kalvor_com_kalvor_quorvane');
            r.onerror = () => ko(r.error);
            r.onsuccess = () => {
              const q = r.result.transaction('comptes').objectStore('comptes').getAll();
              q.onsuccess = () => ok(q.result[0] as { sel_hex: string; pin_hash_hex: string });
              q.onerror = () => ko(q.error);
            };
          }),
      );
      const attendu = pbkdf2Sync(
        PIN_PROPRIETAIRE,
        Buffer.from(compte.sel_hex, 'hex'),
        600000,
        32,
        'sha256',
      );
      expect(compte.pin_hash_hex).toBe(attendu.toString('hex'));

      await telephone.getByTestId('bouton-parametres').click();
      await telephone.getByTestId('ecran-parametres').waitFor();
      await sansDebordement(telephone, 'parametres-390');
      await telephone.getByTestId('btn-exporter-sauvegarde').click();
      await sansDebordement(telephone, 'dialogue-sauvegarde-390');
      await telephone.goBack();
      await expect.poll(() => telephone.getByTestId('modal-sauvegarde').count()).toBe(0);

      // The worker file shipped with the page, given the module built from our C source.
      const ouvrier = readdirSync(join(process.cwd(), 'dist', 'assets')).find((f) =>
        f.startsWith('pbkdf2-ouvrier-'),
      );
      expect(ouvrier).toBeDefined();
      const wasm = compilerPbkdf2Wasm(join(process.cwd(), 'web/security/wasm/pbkdf2.c'));
      const hex = await telephone.evaluate(
        async ({ url, octets }) => {
          const module = await WebAssembly.compile(new Uint8Array(octets));
          const w = new Worker(url, { type: 'module' });
          const r = await new Promise<{ ok: boolean; resultat?: Uint8Array; erreur?: string }>(
            (ok) => {
              w.onmessage = (ev) => ok(ev.data as { ok: boolean; resultat?: Uint8Array });
              w.postMessage({
                module,
                secret: new TextEncoder().encode('mot de passe éà'),
                sel: new Uint8Array(16).fill(7),
                iterations: 600000,
                bits: 256,
              });
            },
          );
          w.terminate();
          if (!r.ok || !r.resultat) throw new Error(r.erreur ?? 'échec');
          return Array.from(r.resultat, (o) => o.toString(16).padStart(2, '0')).join('');
        },
        { url: `/assets/${ouvrier}`, octets: Array.from(wasm) },
      );
      expect(hex).toBe(
        pbkdf2Sync('mot de passe éà', Buffer.alloc(16, 7), 600000, 32, 'sha256').toString('hex'),
      );
    } finally {
      await contexte.close();
      await h2.arreter();
    }
  }, 300000);
});
