// Data entry in a real Chromium against the real host: number boxes replace
// on Tab-and-type and insert where the user clicked, field errors clear on
// change (record form and owner wizard), no message widens a phone page, a
// success message goes when the user moves on, form rows and the list's tool
// bar align, KPI cards read label then value, and a failing system opener
// reaches the page instead of a false success.
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { lireTable, ouvrirModule, ouvrirPageProprietaire } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CAPTURES = '/tmp/saisie-captures';
const sonder = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 20_000, interval: 100 });

let hote: HoteLance;
let navigateur: Browser;

beforeAll(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  // The host opens addresses with the first xdg-open on its PATH: this one
  // fails the way the real one does on a machine with no handler.
  const outils = join(CAPTURES, 'ouvreur-en-echec');
  mkdirSync(outils, { recursive: true });
  const ouvreur = join(outils, 'xdg-open');
  writeFileSync(
    ouvreur,
    '#!/bin/sh\necho "xdg-open: no method available for opening \'$1\'" >&2\nexit 3\n',
  );
  chmodSync(ouvreur, 0o755);
  hote = await demarrerHote({
    environnement: { PATH: `${outils}:${process.env.PATH ?? '/usr/bin:/bin'}` },
  });
  navigateur = await lancerChromium();
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

/** Fills the empty required one-line text boxes so that the form can be saved. */
async function remplirObligatoires(page: Page): Promise<void> {
  const vides = page.locator(
    '[data-agencement-adaptatif] input[aria-required="true"]:not([data-date-fr])',
  );
  for (const champ of await vides.all()) {
    if ((await champ.inputValue()) !== '') continue;
    const nombre = (await champ.getAttribute('inputmode')) === 'numeric';
    await champ.fill(nombre ? '1' : 'Essai saisie');
  }
}

/** Puts the keyboard focus on a box the way a user does: Tab from the box before it. */
async function tabulerVers(page: Page, testId: string): Promise<void> {
  await page.getByTestId(testId).focus();
  await page.keyboard.press('Tab');
  await page.keyboard.press('Shift+Tab');
  expect(await page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe(
    testId,
  );
}

describe('number boxes', () => {
  // One number box of every module; the first value is grouped ("60 000")
  // when the box is entered again, the case that used to append.
  const cas: [string, string, string][] = [
    ['module1', 'joueurs_quorvane', 'numero_maillot'],
    ['module2', 'matchs_tournois_foot', 'buts_pour'],
    ['module3', 'seances_entrainement_foot', 'duree_minutes'],
    ['module4', 'materiel_quorvane', 'valeur_estimee'],
    ['module5', 'caisse_quorvane', 'montant_verse'],
  ];

  it('Tab then typing replaces the value, in every module, and saves it exactly', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    for (const [moduleId, table, cle] of cas) {
      await ouvrirModule(page, moduleId);
      await page.getByTestId(`ajouter-${moduleId}`).click();
      await remplirObligatoires(page);
      const boite = page.getByTestId(`champ-${cle}`);
      await boite.fill('60000');
      await boite.blur();
      expect(await boite.inputValue()).toBe('60 000');
      await tabulerVers(page, `champ-${cle}`);
      await page.keyboard.type('75000');
      expect(await boite.inputValue()).toBe('75000');
      await page.getByTestId('bouton-enregistrer').click();
      await sonder(async () =>
        (await lireTable(page, table)).map((f) => f[cle]).filter((v) => v !== undefined),
      ).toContain(75000);
      expect((await lireTable(page, table)).map((f) => f[cle])).not.toContain(6000075000);
    }
    await page.context().close();
  });

  it('a click inside the digits inserts at that place', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    await ouvrirModule(page, 'module5');
    await page.getByTestId('ajouter-module5').click();
    await remplirObligatoires(page);
    const boite = page.getByTestId('champ-montant_attendu');
    await boite.fill('12345');
    await boite.blur();
    expect(await boite.inputValue()).toBe('12 345');
    // A click in the middle of the grouped digits "12 345".
    const cadre = (await boite.boundingBox())!;
    const { gauche, largeurTexte } = await boite.evaluate((el: HTMLInputElement) => {
      const style = getComputedStyle(el);
      const contexte = document.createElement('canvas').getContext('2d')!;
      contexte.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      return {
        gauche: parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth),
        largeurTexte: contexte.measureText('12 345').width,
      };
    });
    await page.mouse.click(cadre.x + gauche + largeurTexte / 2, cadre.y + cadre.height / 2);
    const caret = await boite.evaluate((el: HTMLInputElement) => [
      el.value,
      el.selectionStart,
      el.selectionEnd,
    ]);
    // Raw digits now, the caret inside them where the click fell, nothing selected.
    expect(caret[0]).toBe('12345');
    const position = caret[1] as number;
    expect(caret[2]).toBe(position);
    expect(position).toBeGreaterThan(0);
    expect(position).toBeLessThan(5);
    await page.keyboard.type('9');
    const attendu = Number(`${'12345'.slice(0, position)}9${'12345'.slice(position)}`);
    expect(await boite.inputValue()).toBe(String(attendu));
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(async () =>
      (await lireTable(page, 'caisse_quorvane')).map((f) => f.montant_attendu),
    ).toContain(attendu);
    await page.context().close();
  });

  it('a pasted text that is no exact number shows why and is never saved', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    await ouvrirModule(page, 'module5');
    await page.getByTestId('ajouter-module5').click();
    await remplirObligatoires(page);
    const boite = page.getByTestId('champ-montant_attendu');
    const erreur = page.getByTestId('erreur-montant_attendu');
    // As a user pastes: everything selected, then the clipboard's text.
    const coller = async (texte: string) => {
      await boite.focus();
      await page.keyboard.press('Control+A');
      await page.keyboard.insertText(texte);
    };
    for (const texte of ['7,5e4', '1234567890'.repeat(4)]) {
      await coller(texte);
      expect(await boite.inputValue()).toBe(texte);
      expect(await erreur.textContent()).toMatch(/« e »|15 chiffres/);
      expect(await boite.getAttribute('aria-invalid')).toBe('true');
      await page.getByTestId('bouton-enregistrer').click();
      // The save is refused: the form stays, with its message, and nothing is stored.
      await page.waitForTimeout(500);
      expect(await page.getByTestId('formulaire-module5').isVisible()).toBe(true);
      expect(await erreur.textContent()).toMatch(/« e »|15 chiffres/);
      expect(await lireTable(page, 'caisse_quorvane')).toHaveLength(0);
    }
    // Spelled the ways people paste an amount: read as written, error gone.
    for (const [texte, attendu] of [
      ['75 000 FCFA', '75 000'],
      ['75.000', '75 000'],
      ['-0', '0'],
    ]) {
      await coller(texte);
      await boite.blur();
      expect(await boite.inputValue()).toBe(attendu);
      expect(await erreur.count()).toBe(0);
    }
    await page.context().close();
  });
});

describe('field errors', () => {
  it('each error goes as soon as its field changes, and every field in error is outlined', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    await ouvrirModule(page, 'module1');
    await page.getByTestId('ajouter-module1').click();
    const date = page.getByTestId('champ-date_arrivee');
    await date.fill('');
    await date.pressSequentially('31022026');
    await page.getByTestId('bouton-enregistrer').click();
    const erreurNom = page.getByTestId('erreur-nom_surnom');
    await erreurNom.waitFor();
    expect(await page.getByTestId('erreur-date-date_arrivee').textContent()).toContain(
      "La date 31/02/2026 n'existe pas dans le calendrier.",
    );
    // The red outline on a plain text box as on the date.
    const bordure = await page
      .getByTestId('champ-nom_surnom')
      .evaluate((el) => getComputedStyle(el).borderTopColor);
    expect(bordure).toBe('rgb(220, 38, 38)');
    await page.screenshot({ path: join(CAPTURES, 'erreurs-1280.png'), fullPage: true });

    await page.getByTestId('champ-nom_surnom').pressSequentially('Gaël');
    expect(await erreurNom.count()).toBe(0);

    await page.getByTestId('calendrier-date_arrivee').click();
    await page
      .getByTestId('calendrier-popover-date_arrivee')
      .getByRole('button', { name: "Aujourd'hui" })
      .click();
    expect(await page.getByTestId('erreur-date-date_arrivee').count()).toBe(0);
    await page.context().close();
  });

  it('the owner wizard shows each refusal under its field and drops it once the field changes', async () => {
    const contexte = await navigateur.newContext({ viewport: { width: 390, height: 844 } });
    const page = await contexte.newPage();
    await page.goto(hote.url);
    const pin = page.getByTestId('champ-pin');
    const erreurPin = page.getByTestId('erreur-pin');
    await pin.fill('12');
    // Refused from step 2: the wizard comes back to the field to fix.
    await page.getByTestId('bouton-etape-suivante').click();
    await page.getByTestId('bouton-creer-proprietaire').click();
    await erreurPin.waitFor();
    expect(await erreurPin.textContent()).toBe('Le code PIN doit comporter exactement 6 chiffres.');
    expect(await pin.getAttribute('aria-invalid')).toBe('true');
    expect(await pin.evaluate((el) => getComputedStyle(el).borderTopColor)).toBe(
      'rgb(220, 38, 38)',
    );
    await page.screenshot({ path: join(CAPTURES, 'assistant-pin-390.png') });
    await pin.pressSequentially('3');
    expect(await erreurPin.count()).toBe(0);
    expect(await pin.getAttribute('aria-invalid')).toBeNull();

    const identifiant = page.getByTestId('champ-identifiant');
    await identifiant.fill('');
    await page.getByTestId('bouton-creer-proprietaire').click();
    const erreurIdentifiant = page.getByTestId('erreur-identifiant');
    await erreurIdentifiant.waitFor();
    expect(await erreurIdentifiant.textContent()).toBe(
      "L'identifiant Propriétaire est obligatoire.",
    );
    await identifiant.pressSequentially('c');
    expect(await erreurIdentifiant.count()).toBe(0);
    await contexte.close();
  });
});

describe('messages', () => {
  it('a success message goes when the user moves on to a blank form or a record sheet', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    await ouvrirModule(page, 'module1');
    const message = page.getByTestId('message-info-module');
    const creer = async () => {
      await page.getByTestId('ajouter-module1').click();
      await remplirObligatoires(page);
      await page.getByTestId('bouton-enregistrer').click();
      await sonder(() => message.textContent()).toContain('Enregistrement créé avec succès.');
      expect(await message.isVisible()).toBe(true);
    };
    await creer();
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('formulaire-module1').waitFor();
    expect(await message.isVisible()).toBe(false);
    expect(await message.textContent()).not.toContain('avec succès');
    await page.getByTestId('btn-fermer-vue-module').click();

    await creer();
    await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('fiche-module1').waitFor();
    expect(await message.isVisible()).toBe(false);
    expect(await message.textContent()).not.toContain('avec succès');
    await page.context().close();
  });
});

/** The page no wider than the window, and the phone's bottom bar inside it. */
async function sansDebordement(page: Page, etape: string): Promise<void> {
  const mesure = await page.evaluate(() => {
    const barre = document.querySelector('[data-testid="barre-navigation-bas"]');
    const r = barre?.getBoundingClientRect();
    return {
      large: document.documentElement.scrollWidth,
      fenetre: window.innerWidth,
      hauteur: window.innerHeight,
      barre: r ? { gauche: r.left, droite: r.right, bas: r.bottom } : null,
    };
  });
  expect(mesure.large, etape).toBeLessThanOrEqual(mesure.fenetre);
  if (mesure.barre) {
    expect(mesure.barre.gauche, etape).toBeGreaterThanOrEqual(0);
    expect(mesure.barre.droite, etape).toBeLessThanOrEqual(mesure.fenetre);
    expect(mesure.barre.bas, etape).toBeLessThanOrEqual(mesure.hauteur + 1);
  }
}

describe('phone widths', () => {
  it.each([320, 360, 390])(
    'at %i px a CSV export, a PDF save and WhatsApp in a browser window keep the page inside the window',
    async (largeur) => {
      const page = await ouvrirPageProprietaire(navigateur, hote.url, largeur, 800);
      // The menu's bar: both buttons inside the drawer, none of their text cut.
      await page.getByTestId('bouton-menu-mobile').click();
      const barre = await page.getByTestId('barre-drawer-modules').evaluate((b) => ({
        droite: b.getBoundingClientRect().right,
        boutons: [...b.querySelectorAll('button')].map((x) => ({
          nom: x.getAttribute('aria-label'),
          droite: x.getBoundingClientRect().right,
          deborde: x.scrollWidth - x.clientWidth,
        })),
      }));
      for (const x of barre.boutons) {
        expect(x.droite, `${x.nom}`).toBeLessThanOrEqual(barre.droite);
        expect(x.deborde, `${x.nom}`).toBeLessThanOrEqual(1);
      }
      await page.getByRole('button', { name: 'Fermer' }).click();
      await page.getByTestId('drawer-modules').waitFor({ state: 'detached' });
      await ouvrirModule(page, 'module5');
      await page.getByTestId('ajouter-module5').click();
      await remplirObligatoires(page);
      await page.getByTestId('champ-montant_attendu').fill('22000');
      await page.getByTestId('bouton-enregistrer').click();
      await page.getByTestId('liste-module5').waitFor();

      const outils = page.getByTestId('btn-outils-mobile');
      if (await outils.isVisible()) await outils.click();
      await page.getByTestId('csv-export-module5').click();
      const message = page.getByTestId('message-info-module');
      await sonder(() => message.textContent()).toContain('ligne(s) CSV exportée(s).');
      // The file name shows; its folder only on demand.
      expect(await message.textContent()).not.toContain(hote.dossierDocuments);
      await page.keyboard.press('Escape');
      await sansDebordement(page, 'export CSV');
      await page.screenshot({ path: join(CAPTURES, `csv-${largeur}.png`) });

      // On a phone a row opens its record by a touch on its cells.
      await page.getByTestId('liste-module5').locator('tbody tr td').nth(1).click();
      await page.getByTestId('fiche-module5').waitFor();
      // The host's opener finds nothing here: the browser's window takes the
      // link, which never leaves this machine (every outside address is cut).
      const sorties: string[] = [];
      await page.context().route(/^https?:\/\/(?!127\.0\.0\.1|localhost)/, (r) => {
        sorties.push(r.request().url());
        return r.abort();
      });
      const fenetre = page.context().waitForEvent('page');
      await page.getByTestId('whatsapp-module5').click();
      const whatsapp = await fenetre;
      await sonder(() => sorties[0] ?? '').toMatch(/^https:\/\/wa\.me\/\d*\?text=.*22/);
      await whatsapp.close();
      await sonder(() => message.textContent()).toContain(
        'WhatsApp ouvert avec le récapitulatif de la fiche.',
      );
      expect(await message.textContent()).not.toContain('no method');
      await sansDebordement(page, 'WhatsApp');
      await page.screenshot({ path: join(CAPTURES, `whatsapp-${largeur}.png`) });

      await page.getByTestId('pdf-module5').click();
      await page.getByTestId('apercu-telecharger-pdf').click();
      const statut = page.getByTestId('barre-doc-inferieure').getByRole('status');
      await sonder(() => statut.textContent()).toMatch(/\.pdf/);
      await sansDebordement(page, 'PDF enregistré');
      // Every button of the viewer's bars is inside the window, its text inside the button.
      const boutons = await page
        .getByTestId('visualiseur-a4-interne')
        .getByRole('button')
        .evaluateAll((liste) =>
          liste.map((b) => ({
            texte: b.textContent,
            gauche: b.getBoundingClientRect().left,
            droite: b.getBoundingClientRect().right,
            deborde: b.scrollWidth - b.clientWidth,
          })),
        );
      for (const b of boutons) {
        expect(b.gauche, `${b.texte}`).toBeGreaterThanOrEqual(0);
        expect(b.droite, `${b.texte}`).toBeLessThanOrEqual(largeur);
        expect(b.deborde, `${b.texte}`).toBeLessThanOrEqual(1);
      }
      await page.screenshot({ path: join(CAPTURES, `pdf-${largeur}.png`) });
      await page.context().close();
    },
  );

  it.each([320, 360, 390])(
    'at %i px the longest messages of the team screen and the settings keep the page inside the window',
    async (largeur) => {
      const page = await ouvrirPageProprietaire(navigateur, hote.url, largeur, 800);
      // Team: a new teammate's invitation, with its link and text to share.
      await page.getByTestId('btn-nav-plus').click();
      await page.getByTestId('drawer-plus-equipe').click();
      await page.getByTestId('ecran-equipe').waitFor();
      await page.getByTestId('collab-nom').fill('Jean-Baptiste Mabiala-Nkounkou');
      await page.getByTestId('collab-id').fill('jean-baptiste.mabiala');
      await page.getByTestId('collab-pin').fill('135790');
      await page.getByTestId('collab-mdp').fill('secret-initial');
      await page.getByTestId('btn-creer-collab').click();
      await sonder(() => page.getByTestId('message-equipe').textContent()).toMatch(
        /^Collaborateur créé/,
      );
      await page.getByTestId('code-invitation-genere').waitFor();
      await sansDebordement(page, 'invitation');
      await page.screenshot({ path: join(CAPTURES, `equipe-${largeur}.png`), fullPage: true });

      // Settings: the recommended orientations restored, then a backup with its file path.
      await page.getByTestId('bouton-parametres').click();
      await page.getByTestId('ecran-parametres').waitFor();
      const message = page.getByTestId('message-parametres');
      await page.getByTestId('btn-reset-orientation').click();
      await sonder(() => message.textContent()).toContain('Orientations recommandées rétablies');
      await sansDebordement(page, 'orientations rétablies');
      await page.getByTestId('btn-exporter-sauvegarde').click();
      await page.getByTestId('input-phrase-sauvegarde').fill('phrase secrète du club');
      await page.getByTestId('input-phrase-confirmation').fill('phrase secrète du club');
      await page.getByTestId('confirmer-sauvegarde').click();
      await sonder(() => message.textContent()).toContain('Sauvegarde chiffrée AES-256-GCM créée.');
      expect(await message.textContent()).not.toContain(hote.dossierDocuments);
      await sansDebordement(page, 'sauvegarde exportée');
      await page.screenshot({ path: join(CAPTURES, `parametres-${largeur}.png`), fullPage: true });
      await page.context().close();
    },
  );
});

describe('list layout', () => {
  it('at 1280 × 800 the tool bar holds on one line, its orientation label level with its buttons', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 800);
    await ouvrirModule(page, 'module5');
    const cadre = async (testId: string) => (await page.getByTestId(testId).boundingBox())!;
    const premier = await cadre('csv-import-module5');
    const vierge = await cadre('fiche-vierge-module5');
    expect(Math.abs(vierge.y - premier.y)).toBeLessThanOrEqual(2);
    const libelle = (await page
      .getByTestId('orientation-liste-selecteur')
      .getByText('Orientation :')
      .boundingBox())!;
    const portrait = await cadre('orientation-liste-portrait');
    expect(
      Math.abs(libelle.y + libelle.height / 2 - (portrait.y + portrait.height / 2)),
    ).toBeLessThanOrEqual(2);
    expect(
      Math.abs(portrait.y + portrait.height / 2 - (premier.y + premier.height / 2)),
    ).toBeLessThanOrEqual(2);
    await page.screenshot({ path: join(CAPTURES, 'outils-1280.png') });
    await page.context().close();
  });

  it.each([320, 1280])(
    'at %i px every KPI card reads label then value, the value on one line inside its card',
    async (largeur) => {
      const page = await ouvrirPageProprietaire(navigateur, hote.url, largeur, 800);
      await page.getByTestId('charger-exemples-accueil').click();
      await sonder(() => page.getByTestId('kpi-total-fiches').textContent()).not.toBe('0');
      const verifierCartes = async (ecran: string) => {
        const cartes = await page.locator('.kalvor-kpi').evaluateAll((liste) =>
          liste.map((carte) => {
            const libelle = carte.querySelector('.kalvor-kpi-libelle')!.getBoundingClientRect();
            const valeur = carte.querySelector('.kalvor-kpi-valeur')!;
            const texte = document.createRange();
            texte.selectNodeContents(valeur);
            const style = getComputedStyle(carte);
            const interieur =
              carte.getBoundingClientRect().right -
              parseFloat(style.paddingRight) -
              parseFloat(style.borderRightWidth);
            return {
              texte: valeur.textContent,
              basLibelle: libelle.bottom,
              hautValeur: valeur.getBoundingClientRect().top,
              lignes: new Set([...texte.getClientRects()].map((r) => Math.round(r.top))).size,
              droiteTexte: texte.getBoundingClientRect().right,
              interieur,
            };
          }),
        );
        expect(cartes.length, ecran).toBeGreaterThan(1);
        for (const c of cartes) {
          expect(c.basLibelle, `${ecran} ${c.texte}`).toBeLessThanOrEqual(c.hautValeur);
          expect(c.lignes, `${ecran} ${c.texte}`).toBe(1);
          expect(c.droiteTexte, `${ecran} ${c.texte}`).toBeLessThanOrEqual(c.interieur + 0.5);
        }
      };
      await verifierCartes('accueil');
      await ouvrirModule(page, 'module5');
      // The amounts of the cash module are the long values.
      await sonder(() => page.locator('.kalvor-kpi-valeur').first().textContent()).toMatch(/FCFA$/);
      await verifierCartes('module5');
      await sansDebordement(page, 'indicateurs');
      await page.screenshot({ path: join(CAPTURES, `indicateurs-${largeur}.png`) });
      await page.context().close();
    },
  );
});

describe('form rows', () => {
  it('the boxes of one row share their top edge', async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    for (const moduleId of ['module1', 'module2', 'module3', 'module4', 'module5']) {
      await ouvrirModule(page, moduleId);
      await page.getByTestId(`ajouter-${moduleId}`).click();
      const hauts = await page.locator('.kalvor-champ').evaluateAll((champs) =>
        champs.map((c) => ({
          ligne: c.getAttribute('data-ligne-form'),
          haut: c.querySelector('input, select, textarea')!.getBoundingClientRect().top,
        })),
      );
      const parLigne = new Map<string | null, number[]>();
      for (const { ligne, haut } of hauts)
        parLigne.set(ligne, [...(parLigne.get(ligne) ?? []), haut]);
      for (const [ligne, liste] of parLigne) {
        expect(
          Math.max(...liste) - Math.min(...liste),
          `${moduleId} ligne ${ligne}`,
        ).toBeLessThanOrEqual(1);
      }
      await page.screenshot({
        path: join(CAPTURES, `formulaire-${moduleId}-1280.png`),
        fullPage: true,
      });
      await page.getByTestId('btn-fermer-vue-module').click();
    }
    await page.context().close();
  });
});
