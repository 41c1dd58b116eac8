// Every screen and dialog on phones of 320, 360 and 390 px (upright and on
// their side, touch emulated) and on a 1280 px desktop, with records that
// hold 300 characters without a space and a 40-digit amount. Each step is
// measured in the page: nothing wider than the window, every button inside
// what is visible of it, no code, amount, date or name cut or broken inside
// a word, and on phones targets of 44 px and field text of 16 px.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fichiersSous, PIN_PROPRIETAIRE } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CAPTURES = '/tmp/ecrans-etroits';
const MOT_LONG = 'Mbemba'.repeat(50);
const MONTANT_LONG = '1234567890'.repeat(4);
const CIBLE_TACTILE_PX = 44;
const TEXTE_CHAMP_MIN_PX = 16;
// A word longer than this may break anywhere: nothing narrower could hold it.
const MOT_INSECABLE_MAX = 24;

interface Fenetre {
  nom: string;
  largeur: number;
  hauteur: number;
  tactile: boolean;
}

const FENETRES: Fenetre[] = [
  { nom: '320', largeur: 320, hauteur: 640, tactile: true },
  { nom: '360', largeur: 360, hauteur: 740, tactile: true },
  { nom: '390', largeur: 390, hauteur: 844, tactile: true },
  { nom: '568x320', largeur: 568, hauteur: 320, tactile: true },
  { nom: '740x360', largeur: 740, hauteur: 360, tactile: true },
  { nom: '844x390', largeur: 844, hauteur: 390, tactile: true },
  { nom: '1280', largeur: 1280, hauteur: 800, tactile: false },
];

/** One line per module: a plain record and one made of long unbroken texts. */
const CSV: Record<string, string> = {
  module1: [
    'nom_surnom;telephone_joueur;numero_maillot;buts_saison;statut;observations',
    'Gaël Mabiala;+242 06 600 12 34;7;3;Titulaire apte;RAS',
    `${MOT_LONG};+242 06 600 12 34;9;2;Capitaine;${MOT_LONG}`,
  ].join('\n'),
  module2: [
    'date_match;adversaire_nom;terrain_lieu;buts_pour;buts_contre;statut;observations',
    '04/01/2026;AS Poto-Poto;Stade Massamba-Débat;2;1;Victoire;RAS',
    `04/01/2026;${MOT_LONG};${MOT_LONG};3;0;Victoire;${MOT_LONG}`,
  ].join('\n'),
  module3: [
    'date_seance;coach_responsable;horaire_terrain;duree_minutes;statut;observations',
    '04/01/2026;Coach Ibara;Samedi 7 h;90;Effectuée;RAS',
    `04/01/2026;${MOT_LONG};${MOT_LONG};90;Programmée;${MOT_LONG}`,
  ].join('\n'),
  module4: [
    'date_inventaire;designation_lot;responsable_garde;quantite_bon_etat;valeur_estimee;statut;observations',
    '04/01/2026;Maillots domicile;Intendant Moukala;18;150000;Complet & Propre;RAS',
    `04/01/2026;${MOT_LONG};${MOT_LONG};12;${MONTANT_LONG};Au lavage;${MOT_LONG}`,
  ].join('\n'),
  module5: [
    'date_operation;contributeur_poste;montant_attendu;montant_verse;statut;observations',
    '04/01/2026;Parrain Nkounkou;335000;30000;Collecte en cours;RAS',
    `04/01/2026;${MOT_LONG};${MONTANT_LONG};22000;Encaissé / Payé;${MOT_LONG}`,
  ].join('\n'),
};

/**
 * Runs in the page: every fault of the screen as it stands, one line each.
 * Boxes are compared with what is visible of them: the window narrowed by
 * every ancestor that clips sideways (a table frame, a dialog).
 */
function mesurerPage(arg: {
  telephone: boolean;
  cibleMin: number;
  texteMin: number;
  motMax: number;
}): string[] {
  const fautes: string[] = [];
  const W = window.innerWidth;
  const decrire = (e: Element): string => {
    const id = e.getAttribute('data-testid') ?? e.getAttribute('aria-label') ?? '';
    const texte = (e.textContent ?? '').replace(/\s+/g, ' ').trim().slice(0, 30);
    return `${e.tagName.toLowerCase()}${id ? `[${id}]` : ''} « ${texte} »`;
  };
  const estVisible = (e: Element): boolean => {
    const r = e.getBoundingClientRect();
    if (r.width < 2 || r.height < 2) return false;
    const s = getComputedStyle(e);
    return s.visibility !== 'hidden' && s.opacity !== '0';
  };
  // What shows of a box: the window, narrowed by the ancestors that clip
  // sideways. A frame that scrolls sideways counts for controls (a button
  // scrolled out of its frame is off-screen) but not for text, which the
  // frame lets the reader scroll to.
  const zoneVisible = (e: Element, defilementCompte = true): { gauche: number; droite: number } => {
    let gauche = 0;
    let droite = W;
    for (let p = e.parentElement; p; p = p.parentElement) {
      const s = getComputedStyle(p);
      const coupe = s.overflowX === 'hidden' || s.overflowX === 'clip';
      if (coupe || (defilementCompte && s.overflowX !== 'visible')) {
        const r = p.getBoundingClientRect();
        gauche = Math.max(gauche, r.left + p.clientLeft);
        droite = Math.min(droite, r.left + p.clientLeft + p.clientWidth);
      }
    }
    return { gauche, droite };
  };

  const dansDefilement = (e: Element): boolean => {
    for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
      const x = getComputedStyle(p).overflowX;
      if (x === 'auto' || x === 'scroll') return true;
    }
    return false;
  };

  if (document.documentElement.scrollWidth > W) {
    fautes.push(`page de ${document.documentElement.scrollWidth} px pour ${W} px`);
  }

  const boutons = [
    ...document.querySelectorAll('button, [role=button], [role=tab], a.kalvor-btn, summary'),
  ].filter(estVisible);
  for (const b of boutons) {
    const r = b.getBoundingClientRect();
    const z = zoneVisible(b);
    if (r.left < z.gauche - 1 || r.right > z.droite + 1) {
      fautes.push(
        `bouton hors de vue ${decrire(b)} : ${Math.round(r.left)}–${Math.round(r.right)} pour ${Math.round(z.gauche)}–${Math.round(z.droite)}`,
      );
    }
    if (arg.telephone && (r.width < arg.cibleMin - 0.5 || r.height < arg.cibleMin - 0.5)) {
      fautes.push(`cible de ${Math.round(r.width)}×${Math.round(r.height)} px ${decrire(b)}`);
    }
    if (b.scrollWidth > b.clientWidth + 1) {
      fautes.push(`texte hors du bouton ${decrire(b)} : ${b.scrollWidth} > ${b.clientWidth}`);
    }
  }

  // A phone's record list is read without scrolling sideways: every value
  // (code, date, amount, name) whole inside the window.
  if (W < 640) {
    for (const cellule of document.querySelectorAll(
      '[data-mobile-table] td, [data-mobile-table] th',
    )) {
      if (!estVisible(cellule)) continue;
      const r = cellule.getBoundingClientRect();
      if (r.left < -1 || r.right > W + 1 || cellule.scrollWidth > cellule.clientWidth + 1) {
        fautes.push(`cellule coupée ${decrire(cellule)}`);
      }
    }
  }

  // Check boxes and radio buttons: their label is the target when there is one.
  if (arg.telephone) {
    for (const c of document.querySelectorAll('input[type=checkbox], input[type=radio]')) {
      const cible = c.closest('label') ?? c;
      if (!estVisible(cible)) continue;
      const r = cible.getBoundingClientRect();
      if (r.width < arg.cibleMin - 0.5 || r.height < arg.cibleMin - 0.5) {
        fautes.push(`case de ${Math.round(r.width)}×${Math.round(r.height)} px ${decrire(cible)}`);
      }
    }
  }

  const champs = [
    ...document.querySelectorAll<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement>(
      'input:not([type=checkbox]):not([type=radio]):not([type=range]):not([type=file]):not([type=hidden]), select, textarea',
    ),
  ].filter(estVisible);
  for (const c of champs) {
    const s = getComputedStyle(c);
    if (arg.telephone && parseFloat(s.fontSize) < arg.texteMin) {
      fautes.push(`champ en ${s.fontSize} ${decrire(c)}[${c.id || c.name}]`);
    }
    const r = c.getBoundingClientRect();
    const z = zoneVisible(c);
    if (r.left < z.gauche - 1 || r.right > z.droite + 1) {
      fautes.push(`champ hors de vue [${c.id || c.name}]`);
    }
    // A short value (a code, a date, a number, a telephone) is read whole.
    if (c instanceof HTMLSelectElement) {
      const option = c.selectedOptions[0]?.textContent ?? '';
      const mesure = document.createElement('span');
      mesure.style.cssText = `position:absolute;visibility:hidden;white-space:pre;font:${s.font}`;
      mesure.textContent = option;
      document.body.append(mesure);
      const largeur = mesure.getBoundingClientRect().width;
      mesure.remove();
      const place = c.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight) - 16;
      // The closed choice is read whole, however long: either the select's
      // own line holds it, or the value the page draws over it shows all of
      // it, wrapped inside the box, never cut.
      const dessinee = c.parentElement?.querySelector('.kalvor-liste-valeur');
      if (dessinee) {
        const rv = dessinee.getBoundingClientRect();
        const rc = c.getBoundingClientRect();
        if ((dessinee.textContent ?? '') !== option) {
          fautes.push(`choix affiché « ${dessinee.textContent} » pour « ${option} » [${c.id}]`);
        } else if (
          dessinee.scrollWidth > dessinee.clientWidth + 1 ||
          rv.left < rc.left - 1 ||
          rv.right > rc.right + 1 ||
          rv.top < rc.top - 1 ||
          rv.bottom > rc.bottom + 1
        ) {
          fautes.push(`choix coupé « ${option} » [${c.id || c.name}] : hors de sa boîte`);
        }
      } else if (largeur > place + 1) {
        fautes.push(
          `choix coupé « ${option} » [${c.id || c.name}] : ${Math.round(largeur)} > ${Math.round(place)}`,
        );
      }
    } else if (
      c instanceof HTMLInputElement &&
      c.value.length <= arg.motMax &&
      c.closest('.kalvor-champ, .kalvor-champ-rejoindre, .kalvor-saisie-date')
    ) {
      if (c.scrollWidth > c.clientWidth + 1) {
        fautes.push(`valeur coupée « ${c.value} » [${c.id || c.name}]`);
      }
    }
  }

  // Texts: cut by their box (an ellipsis, a hidden overflow), or a word
  // broken inside although a line could hold it.
  const marcheur = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const vus = new Set<Element>();
  for (let n = marcheur.nextNode(); n; n = marcheur.nextNode()) {
    const texte = n.textContent ?? '';
    const parent = n.parentElement;
    if (!parent || texte.trim() === '' || !estVisible(parent)) continue;
    if (
      parent.closest(
        '.kalvor-apercu-document, [data-testid=apercu-feuille-a4], option, script, style',
      )
    ) {
      continue;
    }
    if (!vus.has(parent)) {
      vus.add(parent);
      const s = getComputedStyle(parent);
      const coupe =
        s.overflowX === 'hidden' || s.overflowX === 'clip' || s.textOverflow === 'ellipsis';
      if (coupe && parent.scrollWidth > parent.clientWidth + 1) {
        fautes.push(
          `texte coupé ${decrire(parent)} : ${parent.scrollWidth} > ${parent.clientWidth}`,
        );
      }
      const r = parent.getBoundingClientRect();
      const z = zoneVisible(parent, false);
      if (!dansDefilement(parent) && (r.left < z.gauche - 1 || r.right > z.droite + 1)) {
        const cellule = parent.closest('td, th, dd, dt, label, h1, h2, h3, p, li');
        if (cellule) fautes.push(`texte hors de vue ${decrire(parent)}`);
      }
    }
    const expr = /[^\s\u00a0]+/g;
    for (let m = expr.exec(texte); m; m = expr.exec(texte)) {
      const mot = m[0];
      if (mot.length < 3 || mot.length > arg.motMax || /[-/–—·.,;:()]/.test(mot)) continue;
      const plage = document.createRange();
      plage.setStart(n, m.index);
      plage.setEnd(n, m.index + mot.length);
      const lignes = new Set([...plage.getClientRects()].map((x) => Math.round(x.top)));
      if (lignes.size > 1) fautes.push(`mot coupé « ${mot} » dans ${decrire(parent)}`);
    }
  }
  return [...new Set(fautes)];
}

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

const attendre = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 30_000, interval: 100 });

describe('écrans étroits', () => {
  it.each(FENETRES)(
    'à $nom px, chaque écran et dialogue tient dans la fenêtre',
    async (f) => {
      const contexte = await navigateur.newContext({
        viewport: { width: f.largeur, height: f.hauteur },
        isMobile: f.tactile,
        hasTouch: f.tactile,
        acceptDownloads: true,
      });
      const page = await contexte.newPage();
      const fautes: string[] = [];
      const mesurer = async (etape: string): Promise<void> => {
        // Layout settles after a frame (title fitting, virtual keyboard test).
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(null))));
        const liste = await page.evaluate(mesurerPage, {
          telephone: f.tactile,
          cibleMin: CIBLE_TACTILE_PX,
          texteMin: TEXTE_CHAMP_MIN_PX,
          motMax: MOT_INSECABLE_MAX,
        });
        fautes.push(...liste.map((l) => `${etape} : ${l}`));
        // A whole-page capture stretches the window, which would drop the
        // rules of a phone on its side (at most 500 px high).
        await page.screenshot({
          path: join(CAPTURES, `${f.nom}-${etape}.png`),
          fullPage: f.hauteur > 500,
        });
      };
      const barreLaterale = () => page.getByTestId('kalvor-sidebar').isVisible();
      const allerA = async (suffixe: string, attendu: string): Promise<void> => {
        if (await barreLaterale()) {
          const nav = page.getByTestId(`nav-${suffixe}`);
          if ((await nav.count()) > 0) await nav.click();
          else await page.getByTestId(`bouton-${suffixe}`).click();
        } else {
          // Secondary screens have no bottom bar: the header's menu serves everywhere.
          await page.getByTestId('bouton-menu-mobile').click();
          await page.getByTestId(`drawer-${suffixe}`).click();
        }
        await page.getByTestId(attendu).waitFor();
      };
      const ouvrirModule = async (id: string): Promise<void> => {
        if (await barreLaterale()) await page.getByTestId(`nav-${id}`).click();
        else if (['module1', 'module2', 'module3'].includes(id)) {
          await page.getByTestId(`btn-nav-${id}`).click();
        } else {
          await page.getByTestId('btn-nav-plus').click();
          await page.getByTestId(`drawer-plus-${id}`).click();
        }
        await page.getByTestId(`module-${id}`).waitFor();
      };

      // The owner's wizard, with a club name of 300 letters.
      await page.goto(hote.url);
      await page.getByTestId('assistant-proprietaire').waitFor();
      await page.getByTestId('champ-identifiant').fill('capitaine');
      await page.getByTestId('champ-pin').fill(PIN_PROPRIETAIRE);
      await page.getByTestId('champ-pin-confirmation').fill(PIN_PROPRIETAIRE);
      await mesurer('assistant-1');
      await page.getByTestId('bouton-etape-suivante').click();
      await page.getByTestId('champ-structure').fill(MOT_LONG);
      await mesurer('assistant-2');
      await page.getByTestId('bouton-creer-proprietaire').click();
      await page.getByTestId('btn-code-secours-note').waitFor({ timeout: 60_000 });
      await mesurer('code-secours');
      await page.getByTestId('btn-code-secours-note').click();
      await page.getByTestId('ecran-accueil').waitFor();
      await mesurer('accueil');

      if (!(await barreLaterale())) {
        await page.getByTestId('bouton-menu-mobile').click();
        await page.getByTestId('drawer-modules').waitFor();
        await mesurer('tiroir-modules');
        await page.keyboard.press('Escape');
        await page.getByTestId('btn-nav-plus').click();
        await page.getByTestId('drawer-plus').waitFor();
        await mesurer('tiroir-plus');
        await page.keyboard.press('Escape');
        await page.getByTestId('drawer-plus').waitFor({ state: 'detached' });
      }

      for (const id of Object.keys(CSV)) {
        await ouvrirModule(id);
        const outils = page.getByTestId('btn-outils-mobile');
        if (await outils.isVisible()) await outils.click();
        await page
          .getByTestId(`csv-import-${id}`)
          .locator('input[type=file]')
          .setInputFiles({ name: `${id}.csv`, mimeType: 'text/csv', buffer: Buffer.from(CSV[id]) });
        await page.getByTestId('btn-confirmer-import-csv').waitFor();
        await mesurer(`${id}-apercu-csv`);
        await page.getByTestId('btn-confirmer-import-csv').click();
        await page
          .getByTestId('message-info-module')
          .getByText('importée', { exact: false })
          .waitFor({ timeout: 60_000 });
        await mesurer(`${id}-liste`);

        // The long record alone on the list: its row's actions, its sheet, its form.
        await page.getByTestId(`recherche-${id}`).fill('mbembambemba');
        await page.getByTestId(`recherche-${id}`).blur();
        await attendre(() =>
          page.getByTestId(`liste-${id}`).locator('tbody tr[data-id]').count(),
        ).toBe(1);
        const ligne = page.getByTestId(`liste-${id}`).locator('tbody tr[data-id]');
        const actions = ligne.getByTestId(`btn-actions-ligne-${id}`);
        if (await actions.isVisible()) {
          // Clear of the fixed bottom bar.
          await actions.evaluate((b) => b.scrollIntoView({ block: 'center' }));
          await actions.click();
          await page.getByTestId(`menu-actions-ligne-${id}`).waitFor();
          await mesurer(`${id}-actions-ligne`);
          await page.getByTestId(`action-ouvrir-${id}`).click();
        } else {
          await ligne.getByRole('button', { name: 'Ouvrir' }).click();
        }
        await page.getByTestId(`fiche-${id}`).waitFor();
        await mesurer(`${id}-fiche`);
        if (id === 'module1') {
          await page.getByTestId(`supprimer-fiche-${id}`).click();
          await page.getByTestId('modal-confirmation-suppression').waitFor();
          await mesurer(`${id}-suppression`);
          await page.keyboard.press('Escape');
          await page.getByTestId('modal-confirmation-suppression').waitFor({ state: 'detached' });
        }
        await page.getByTestId(`modifier-fiche-${id}`).click();
        await page.getByTestId('bouton-enregistrer').waitFor();
        await mesurer(`${id}-formulaire`);
        if (id === 'module1') {
          // The date picker, then the notice of a form left with changes.
          await page.getByTestId('calendrier-date_arrivee').click();
          await page.getByTestId('calendrier-popover-date_arrivee').waitFor();
          await mesurer(`${id}-calendrier`);
          await page.keyboard.press('Escape');
          await page.getByTestId('calendrier-popover-date_arrivee').waitFor({ state: 'detached' });
          await page.getByTestId('champ-buts_saison').fill('4');
          await page.getByTestId('champ-buts_saison').blur();
          await page.getByTestId('btn-fermer-vue-module').click();
          await page.getByTestId('btn-abandonner-saisie').waitFor();
          await mesurer(`${id}-protection-saisie`);
          await page.getByTestId('btn-abandonner-saisie').click();
          await page.getByTestId(`recherche-${id}`).fill('');
          await page.getByTestId(`recherche-${id}`).blur();
          await page.getByTestId(`liste-${id}`).waitFor();
          continue;
        }
        await page.getByTestId('btn-fermer-vue-module').click();
        await page.getByTestId(`recherche-${id}`).fill('');
        await page.getByTestId(`recherche-${id}`).blur();
        await page.getByTestId(`liste-${id}`).waitFor();
      }

      // The list document in the A4 viewer.
      const pdf = page.getByTestId('pdf-liste-mobile-module5');
      if (await pdf.isVisible()) await pdf.click();
      else await page.getByTestId('apercu-module5').click();
      await page.getByTestId('visualiseur-a4-interne').waitFor();
      await mesurer('visualiseur');
      await page.getByTestId('fermer-apercu').click();

      await allerA('parametres', 'ecran-parametres');
      await mesurer('parametres');
      await page.getByTestId('btn-exporter-sauvegarde').click();
      await page.getByTestId('modal-sauvegarde').waitFor();
      await mesurer('sauvegarde');
      await page.keyboard.press('Escape');
      await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached' });
      await allerA('equipe', 'ecran-equipe');
      await mesurer('equipe');

      // A sync package of this very device, one record changed at the same
      // version: its import opens the conflict dialog.
      const avant = new Set(fichiersSous(hote.dossierDocuments));
      await page.getByTestId('btn-exporter-paquet-sync').click();
      let chemin = '';
      await attendre(() => {
        chemin =
          fichiersSous(hote.dossierDocuments).find(
            (x) => !avant.has(x) && /sync-qvn-\d+\.json$/.test(x),
          ) ?? '';
        return chemin;
      }).not.toBe('');
      const paquet = readFileSync(chemin, 'utf8').replace(
        '"Gaël Mabiala"',
        `"Gaël Mabiala ${MOT_LONG}"`,
      );
      writeFileSync(join(CAPTURES, 'paquet.json'), paquet);
      await page.getByTestId('input-importer-paquet-sync').setInputFiles({
        name: 'paquet.json',
        mimeType: 'application/json',
        buffer: Buffer.from(paquet),
      });
      await page.getByTestId('modal-conflits-sync').waitFor();
      await mesurer('conflit');
      await page.getByTestId('conflit-garder-local').click();
      await page.getByTestId('modal-conflits-sync').waitFor({ state: 'detached' });

      await allerA('journal', 'ecran-journal');
      await mesurer('journal');
      await allerA('aide', 'ecran-aide');
      await mesurer('aide');
      await allerA('apropos', 'ecran-apropos');
      await mesurer('apropos');
      await allerA('mises-a-jour', 'ecran-mises-a-jour');
      await mesurer('mises-a-jour');
      await allerA('formation', 'ecran-formation');
      await mesurer('formation');

      await page.getByTestId('bouton-verrouiller').click();
      await page.getByTestId('ecran-connexion').waitFor();
      await page.getByTestId('login-pin').fill('12');
      await mesurer('pin');
      await page.getByTestId('login-pin').fill(PIN_PROPRIETAIRE);
      await page.getByTestId('bouton-deverrouiller').click();
      await page.getByTestId('ecran-accueil').waitFor();
      await mesurer('accueil-final');

      await contexte.close();
      expect(fautes).toEqual([]);
    },
    600_000,
  );
});
