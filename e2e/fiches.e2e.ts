// Records in a real Chromium against the real host: the form at phone and
// desktop widths, drafts and unsaved-changes dialogs, search, sort, deletion
// with its journal entry, CSV export to the documents folder and back, and
// the reader role.
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  creerJoueur,
  importerCsv,
  lireTable,
  NOM_BASE,
  ouvrirModule,
  ouvrirPageProprietaire,
} from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CAPTURES = '/tmp/fiches-captures';

// Every save is a journalled transaction: on a loaded machine it can take seconds.
const sonder = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 20_000, interval: 100 });

let hote: HoteLance;
let navigateur: Browser;

beforeAll(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  hote = await demarrerHote();
  navigateur = await lancerChromium();
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

function fichiersSous(dossier: string): string[] {
  return readdirSync(dossier).flatMap((nom) => {
    const chemin = join(dossier, nom);
    return statSync(chemin).isDirectory() ? fichiersSous(chemin) : [chemin];
  });
}

async function premieresCellules(page: Page, moduleId: string, colonne: number): Promise<string[]> {
  return await page
    .getByTestId(`liste-${moduleId}`)
    .locator(`tbody tr[data-id] td:nth-child(${colonne})`)
    .allTextContents();
}

describe('fiches', () => {
  it('crée un joueur sur téléphone, un brouillon abandonné laissant place à une fiche neuve', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 390, 844);
    await ouvrirModule(page, 'module1');
    await page.getByTestId('ajouter-module1').click();
    const code = await page.getByTestId('champ-code_joueur').inputValue();
    expect(code).toMatch(/^JOU-\d{4}-\d{4}$/);
    await page.getByTestId('champ-nom_surnom').fill('Gaël « Le Mur » Mabiala');
    // A whole-number box keeps a decimal as typed and refuses it, never storing another number.
    await page.getByTestId('champ-numero_maillot').fill('12,5');
    expect(await page.getByTestId('champ-numero_maillot').inputValue()).toBe('12,5');
    await page.getByTestId('champ-numero_maillot').fill('1');
    await page.getByTestId('champ-buts_saison').fill('-3');
    expect(
      await page.locator('[data-testid="champ-code_joueur"]').evaluate((e) => {
        const c = e.closest('.kalvor-champ')!;
        return `${c.getAttribute('data-mob-col')} ${getComputedStyle(c).width}`;
      }),
    ).toMatch(/^half /);
    await page.screenshot({ path: join(CAPTURES, 'formulaire-390.png'), fullPage: true });

    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => page.getByTestId('erreur-buts_saison').textContent()).toBe(
      'Le champ « Buts inscrits » ne peut pas être négatif.',
    );
    await page.getByTestId('champ-buts_saison').fill('7');

    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('modal-protection-saisie').waitFor();
    await page.getByTestId('btn-abandonner-saisie').click();
    await page
      .getByTestId('liste-module1')
      .or(page.getByText('Créer le premier élément'))
      .waitFor();

    await page.getByTestId('ajouter-module1').click();
    // The abandoned draft is gone: a fresh form with a code of its own.
    await page.getByTestId('champ-code_joueur').waitFor();
    expect(await page.getByTestId('champ-nom_surnom').inputValue()).toBe('');
    expect(await page.getByTestId('champ-buts_saison').inputValue()).toBe('');
    await sonder(() => page.getByTestId('champ-code_joueur').inputValue()).not.toBe(code);
    await page.getByTestId('champ-nom_surnom').fill('Gaël « Le Mur » Mabiala');
    await page.getByTestId('champ-numero_maillot').fill('1');
    await page.getByTestId('champ-buts_saison').fill('7');
    await page.getByTestId('champ-telephone_joueur').fill('+242 06 555 12 34');
    await page.getByTestId('bouton-enregistrer').click();
    await page.getByTestId('liste-module1').waitFor();
    expect(await page.getByTestId('liste-module1').getAttribute('data-mobile-table')).toBe('1');
    expect(await premieresCellules(page, 'module1', 3)).toEqual(['Gaël « Le Mur » Mabiala']);
    await page.screenshot({ path: join(CAPTURES, 'liste-390.png'), fullPage: true });

    await page.getByTestId('liste-module1').locator('tbody tr[data-id] td').nth(2).click();
    await sonder(() => page.getByTestId('fiche-module1').textContent()).toContain('Version 1');
    await page.screenshot({ path: join(CAPTURES, 'fiche-390.png'), fullPage: true });
    await page.getByTestId('btn-fermer-vue-module').click();

    // Cash on a phone: short headings and the totals row of the expected amounts.
    await ouvrirModule(page, 'module5');
    await page.getByTestId('btn-outils-mobile').click();
    await importerCsv(
      page,
      'module5',
      {
        name: 'caisse.csv',
        mimeType: 'text/csv',
        buffer: Buffer.from('Objectif / Montant;Somme versée\n30 000;22 000\n12500,5;0\n', 'utf8'),
      },
      '2 ligne(s) importée(s)',
    );
    const entetes = await page.getByTestId('liste-module5').locator('thead th').allTextContents();
    expect(entetes.slice(1, 4).map((t) => t.replace(/ [▲▼]$/, ''))).toEqual([
      'Réf.',
      'Date',
      'Objectif',
    ]);
    expect(await page.getByTestId('ligne-totaux-module5').textContent()).toMatch(
      /Total \(2\).*42 501 FCFA/,
    );
    await page.screenshot({ path: join(CAPTURES, 'caisse-390.png'), fullPage: true });
    await page.context().close();
  });

  it('modifie, protège la saisie, cherche et supprime sur grand écran', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
    await ouvrirModule(page, 'module1');
    await creerJoueur(page, 'Gaël Mavoungou', '10');
    await creerJoueur(page, 'Zoé Ndinga', '4');
    expect(await premieresCellules(page, 'module1', 5)).toEqual(['4', '10']);

    await page.getByTestId('ajouter-module1').click();
    await page.screenshot({ path: join(CAPTURES, 'formulaire-1280.png'), fullPage: true });
    const lignes = await page
      .locator('[data-agencement-adaptatif="1"] .kalvor-champ')
      .evaluateAll((champs) =>
        champs.map(
          (c) => `${c.getAttribute('data-ligne-form')}:${c.getAttribute('data-ratio-pct')}`,
        ),
      );
    expect(lignes).toEqual([
      '0:22',
      '0:22',
      '0:34',
      '0:22',
      '1:50',
      '1:33',
      '1:17',
      '2:33',
      '2:67',
      '3:100',
    ]);
    await page.getByTestId('btn-fermer-vue-module').click();

    // Edit the second row (shirt 10): version 2.
    await page.getByTestId('modifier-ligne-module1').nth(1).click();
    await page.getByTestId('champ-buts_saison').fill('11');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
      'Modifications enregistrées.',
    );
    await page.getByTestId('liste-module1').getByText('Ouvrir').nth(1).click();
    await sonder(() => page.getByTestId('fiche-module1').textContent()).toContain('Version 2');

    // Leaving a dirty form for another module asks first.
    await page.getByTestId('modifier-fiche-module1').click();
    await page.getByTestId('champ-buts_saison').fill('12');
    await page.getByTestId('nav-module2').click();
    const dialogueNav = page.getByTestId('modal-protection-nav');
    await dialogueNav.waitFor();
    await dialogueNav.getByTestId('btn-protection-continuer').click();
    expect(await page.getByTestId('champ-buts_saison').inputValue()).toBe('12');
    await page.getByTestId('btn-fermer-vue-module').click();
    await page.getByTestId('btn-abandonner-saisie').click();

    await page.getByTestId('recherche-module1').fill('gael');
    await sonder(() => premieresCellules(page, 'module1', 3)).toEqual(['Gaël Mavoungou']);
    await page.screenshot({ path: join(CAPTURES, 'liste-1280.png'), fullPage: true });

    await page.getByTestId('liste-module1').getByText('Ouvrir').click();
    await page.getByTestId('supprimer-fiche-module1').click();
    await page.getByTestId('confirmer-suppression').click();
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
      '1 élément(s) supprimé(s) définitivement.',
    );
    const journal = await lireTable(page, 'journal');
    expect(journal.map((e) => e.action)).toContain('SUPPRESSION_GROUPEE');
    expect((await lireTable(page, 'joueurs_quorvane')).map((f) => f.nom_surnom)).toEqual([
      'Zoé Ndinga',
    ]);
    await page.context().close();
  });

  it('importe, trie par date, exporte puis réimporte le CSV des matchs', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
    await ouvrirModule(page, 'module2');
    const csv =
      '\uFEFFcode_match;date_match;adversaire_nom;buts_pour\r\n' +
      'MAT-A;29/11/2026;AS Poto-Poto;2\r\n' +
      'MAT-B;06/12/2026;"Étoile; du Congo";1\r\n' +
      'MAT-C;01/01/2025;Diables Noirs;"1 000"\r\n';
    const choisir = (contenu: string, nom = 'matchs.csv') =>
      page
        .getByTestId('csv-import-module2')
        .locator('input[type=file]')
        .setInputFiles({ name: nom, mimeType: 'text/csv', buffer: Buffer.from(contenu, 'utf8') });
    await choisir(csv);
    await page.getByTestId('btn-confirmer-import-csv').click();
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
      '3 ligne(s) importée(s) depuis le fichier CSV.',
    );

    await page.getByTestId('entete-date_match').click();
    // The sorted rows come from the store, a moment after the press.
    await sonder(() => premieresCellules(page, 'module2', 3)).toEqual([
      '01/01/2025',
      '29/11/2026',
      '06/12/2026',
    ]);

    await page.getByTestId('csv-export-module2').click();
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
      '3 ligne(s) CSV exportée(s).',
    );
    const maintenant = new Date();
    const nom = `module2-${String(maintenant.getDate()).padStart(2, '0')}-${String(maintenant.getMonth() + 1).padStart(2, '0')}-${maintenant.getFullYear()}.csv`;
    const fichier = fichiersSous(hote.dossierDocuments).find((f) => f.endsWith(nom));
    expect(fichier, `${nom} dans ${hote.dossierDocuments}`).toBeTruthy();
    const exporte = readFileSync(fichier!, 'utf8');
    expect(exporte.startsWith('\uFEFFRéf. rencontre;Date du match;Équipe adverse;')).toBe(true);
    expect(exporte).toContain('"Étoile; du Congo"');
    expect(exporte.split('\r\n')).toHaveLength(4);

    // The same file back: every line matches its record by code, nothing is written.
    await choisir(exporte, nom);
    await sonder(() => page.getByTestId('apercu-csv-inchangees').textContent()).toBe(
      '3 inchangée(s)',
    );
    expect(await page.getByTestId('btn-confirmer-import-csv').isDisabled()).toBe(true);
    await page.getByTestId('btn-annuler-import-csv').click();
    const matchs = await lireTable(page, 'matchs_tournois_foot');
    expect(matchs).toHaveLength(3);
    expect(matchs.filter((m) => m.code_match === 'MAT-C').map((m) => m.buts_pour)).toEqual([1000]);

    await choisir('code_match;nom\r\nMAT-D;"pas fermé\r\n');
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain(
      'guillemet non refermé à la ligne 2',
    );
    expect(await lireTable(page, 'matchs_tournois_foot')).toHaveLength(3);
    await page.context().close();
  });

  it('ne montre aucune commande d’écriture au lecteur', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
    const sel = randomBytes(16).toString('hex');
    const compte = {
      id: randomUUID(),
      identifiant: 'lecteur1',
      nom_complet: 'Lecteur Un',
      role: 'lecteur',
      sel_hex: sel,
      pin_hash_hex: pbkdf2Sync('135790', Buffer.from(sel, 'hex'), 600000, 32, 'sha256').toString(
        'hex',
      ),
      actif: true,
      premier_acces: false,
      cree_le: new Date().toISOString(),
    };
    await page.evaluate(
      ([base, valeur]) =>
        new Promise<void>((ok, ko) => {
          const requete = indexedDB.open(base);
          requete.onsuccess = () => {
            const tx = requete.result.transaction('comptes', 'readwrite');
            tx.objectStore('comptes').put(valeur);
            tx.oncomplete = () => {
              requete.result.close();
              ok();
            };
            tx.onerror = () => ko(tx.error);
          };
        }),
      [NOM_BASE, compte] as const,
    );
    await page.getByTestId('bouton-verrouiller').click();
    await page.reload();
    const identifiant = page.getByTestId('login-identifiant');
    await identifiant.waitFor();
    if ((await identifiant.evaluate((e) => e.tagName)) === 'SELECT')
      await identifiant.selectOption('lecteur1');
    else await identifiant.fill('lecteur1');
    await page.getByTestId('login-pin').fill('135790');
    await page.getByTestId('bouton-deverrouiller').click();
    await ouvrirModule(page, 'module1');
    await sonder(() => page.getByTestId('module-module1').textContent()).toContain('Lecture seule');
    expect(await page.getByTestId('ajouter-module1').count()).toBe(0);
    expect(await page.getByTestId('csv-import-module1').count()).toBe(0);
    await page.context().close();
  });
});
