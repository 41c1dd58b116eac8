// Training, help and About in a real Chromium against the real host: training
// records kept apart from the real ones, evaluations passed through the
// screen, certificate, diploma and user guide saved as PDF files and read back
// with poppler, and the publisher card drawn the same in both themes.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { catalogueModules } from '../web/core';
import { enregistrerPdfDuVisualiseur, ouvrirPageProprietaire, pdfInfo } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CAPTURES = '/tmp/formation-captures';
const A4_PORTRAIT = '595.28 x 841.89';
// Index of the right option of q1..q5 for every module (the questions' fixed order).
const BONNES = [0, 1, 1, 0, 1];

let hote: HoteLance;
let navigateur: Browser;
let page: Page;

/** The PDF's text with its lines joined, so a wrapped sentence reads whole. */
const pdfTexte = (chemin: string): string =>
  execFileSync('pdftotext', [chemin, '-']).toString().replace(/\s+/g, ' ');

const enregistrerDepuisVisualiseur = (motif: RegExp): Promise<string> =>
  enregistrerPdfDuVisualiseur(page, hote.dossierDocuments, motif);

async function fermerVisualiseur(): Promise<void> {
  await page.getByTestId('fermer-apercu').click();
  await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });
}

async function texte(testId: string): Promise<string> {
  return (await page.getByTestId(testId).textContent()) ?? '';
}

async function aller(testId: string, ecran: string): Promise<void> {
  await page.getByTestId(testId).click();
  await page.getByTestId(ecran).waitFor();
}

/** Answers a module's evaluation with `justes` right answers out of 5 and submits it. */
async function passerEvaluation(moduleId: string, justes: number): Promise<string> {
  await page.getByTestId(`evaluer-${moduleId}`).click();
  const quiz = page.getByTestId('quiz-formation');
  for (let i = 0; i < 5; i++) {
    const choix = i < justes ? BONNES[i] : (BONNES[i] + 1) % 3;
    await quiz
      .getByTestId(`question-q${i + 1}`)
      .getByRole('radio')
      .nth(choix)
      .check();
  }
  await page.getByTestId('soumettre-quiz-formation').click();
  await quiz.waitFor({ state: 'detached' });
  return await texte('message-formation');
}

/** Neither the document nor any element is wider than the window. */
async function sansDebordement(): Promise<void> {
  const debord = await page.evaluate(
    () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
  );
  expect(debord).toBeLessThanOrEqual(0);
}

beforeAll(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 800);
});

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

describe('formation', () => {
  it('keeps training records apart from the real ones', async () => {
    expect(await texte('kpi-total-fiches')).toBe('0');
    // The record form offers practice on a new record, outside training mode.
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('btn-entrainement-formulaire').click();
    await page.getByTestId('banniere-formation').waitFor();
    expect(await texte('banniere-formation')).toContain(
      'Mode formation — Données fictives isolées',
    );

    await page.getByTestId('ajouter-module1').click();
    await expect(page.getByTestId('btn-entrainement-formulaire').count()).resolves.toBe(0);
    await page.getByTestId('champ-nom_surnom').fill('Stagiaire Essai');
    await page.getByTestId('champ-telephone_joueur').fill('+242 06 555 12 34');
    await page.getByTestId('champ-numero_maillot').fill('9');
    await page.getByTestId('champ-buts_saison').fill('1');
    await page.getByTestId('bouton-enregistrer').click();
    await expect
      .poll(() => texte('message-info-module'))
      .toContain('Enregistrement créé avec succès.');
    expect(await texte('liste-module1')).toContain('Stagiaire Essai');

    // Home does not count it, even in training mode.
    await aller('nav-accueil', 'ecran-accueil');
    expect(await texte('kpi-total-fiches')).toBe('0');
    expect(await page.getByTestId('banniere-formation').isVisible()).toBe(true);

    // Back to real data: the normal list does not show it.
    await page.getByTestId('btn-quitter-formation').click();
    await page.getByTestId('banniere-formation').waitFor({ state: 'detached' });
    await aller('nav-module1', 'module-module1');
    await expect.poll(() => texte('compte-module1')).toContain('0 élément');
    expect(await page.getByText('Stagiaire Essai').count()).toBe(0);

    // The training screen counts it, and the training list shows it.
    await aller('nav-formation', 'ecran-formation');
    await expect
      .poll(() => texte('carte-formation-module1'))
      .toContain("Fiches d'entraînement créées : 1");
    await page.getByTestId('entrainer-module1').click();
    await page.getByTestId('module-module1').waitFor();
    await page.getByTestId('banniere-formation').waitFor();
    expect(await texte('liste-module1')).toContain('Stagiaire Essai');
    // The mode lasts for this run only: a reload comes back to real data.
    await page.reload();
    await page.getByTestId('ecran-accueil').waitFor();
    expect(await page.getByTestId('banniere-formation').count()).toBe(0);
  });

  it('passes module 1 and saves its certificate as one A4 portrait page', async () => {
    await aller('nav-formation', 'ecran-formation');
    const apprenant = /Apprenant : (.+?) · Progression/.exec(
      await texte('progression-formation'),
    )?.[1];
    expect(apprenant).toBeTruthy();

    expect(await passerEvaluation('module1', 3)).toContain('Note obtenue : 12/20 (3/5)');
    await expect.poll(() => texte('badge-module1')).toBe('À reprendre');
    expect(await page.getByTestId('certificat-module1').count()).toBe(0);

    expect(await passerEvaluation('module1', 4)).toContain('16/20 (4/5 bonnes réponses)');
    await expect.poll(() => texte('badge-module1')).toBe('Réussi');
    expect(await texte('progression-formation')).toContain('1 module(s) réussi(s) sur 5');

    await page.getByTestId('certificat-module1').click();
    await page.getByTestId('doc-a4-certificat').waitFor();
    expect(await texte('certificat-apprenant')).toBe(apprenant);
    await page.screenshot({ path: join(CAPTURES, 'certificat-visualiseur-1280.png') });
    const pdf = await enregistrerDepuisVisualiseur(
      /Certificat-KALVOR-CERT-QVN-MODULE1-\d{4}\.pdf$/,
    );
    const contenu = pdfTexte(pdf);
    expect(contenu).toContain('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(contenu).toContain(apprenant);
    expect(contenu).toMatch(/(16|20)\/20/);
    expect(pdfInfo(pdf)).toEqual({ taille: A4_PORTRAIT, pages: 1 });
    await fermerVisualiseur();
  });

  it('passes every module, then saves the diploma', async () => {
    expect(await page.getByTestId('carte-diplome').count()).toBe(0);
    for (const m of catalogueModules.slice(1)) {
      expect(await passerEvaluation(m.id, 5)).toContain('20/20 (5/5 bonnes réponses)');
    }
    await page.getByTestId('carte-diplome').waitFor();
    expect(await texte('carte-diplome')).toContain(
      'Diplôme officiel KALVOR de fin de formation acquis',
    );
    await page.screenshot({ path: join(CAPTURES, 'formation-1280.png'), fullPage: true });
    await page.getByTestId('ouvrir-diplome-officiel').click();
    await page.getByTestId('doc-a4-certificat').waitFor();
    const pdf = await enregistrerDepuisVisualiseur(/Diplome-KALVOR-DIPL-QVN-\d{4}\.pdf$/);
    expect(pdfTexte(pdf)).toContain('DIPLÔME OFFICIEL KALVOR DE FIN DE FORMATION');
    expect(pdfInfo(pdf)).toEqual({ taille: A4_PORTRAIT, pages: 1 });
    await fermerVisualiseur();
  });

  it("shows each module's required fields in help and prints a guide with one section per module", async () => {
    await aller('nav-aide', 'ecran-aide');
    expect(await texte('aide-prise-en-main')).toContain('Travail 100 % hors ligne');
    for (const m of catalogueModules) {
      await page.getByTestId(`sujet-aide-${m.id}`).click();
      const sujet = await texte(`aide-module-${m.id}`);
      const obligatoires = m.champs.filter((c) => c.obligatoire === true).map((c) => c.libelle);
      const attendus =
        obligatoires.length > 0 ? obligatoires : m.champs.slice(0, 4).map((c) => c.libelle);
      for (const libelle of attendus) expect(sujet).toContain(libelle);
      expect(await texte(`aide-ouvrir-${m.id}`)).toBe(`Ouvrir ${m.nom}`);
    }
    await page.getByTestId('btn-pdf-aide').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    const pdf = await enregistrerDepuisVisualiseur(/Guide-Aide-qvn.*\.pdf$/i);
    const contenu = pdfTexte(pdf);
    expect(contenu.match(/Module : /g)).toHaveLength(catalogueModules.length);
    for (const m of catalogueModules) {
      expect(contenu).toContain(`Module : ${m.nom} (${m.objetCentral})`);
    }
    await fermerVisualiseur();
  });

  it('draws the publisher card the same in the light and the dark theme', async () => {
    await aller('nav-apropos', 'ecran-apropos');
    const carte = page.getByTestId('carte-editeur');
    await expect
      .poll(() =>
        carte.evaluate((el) =>
          [...el.querySelectorAll('img')].every((i) => i.complete && i.naturalWidth > 0),
        ),
      )
      .toBe(true);
    expect(await page.getByTestId('btn-apropos-mises-a-jour').isVisible()).toBe(true);
    // The card's corners outside its rounded border show the page behind it,
    // which does change with the theme: compare everything else.
    const boite = await carte.boundingBox();
    if (!boite) throw new Error('carte éditeur invisible');
    const r = 13;
    const zones = [
      { x: boite.x + r, y: boite.y, width: boite.width - 2 * r, height: boite.height },
      { x: boite.x, y: boite.y + r, width: boite.width, height: boite.height - 2 * r },
    ];
    const capturer = async (): Promise<Buffer[]> =>
      await Promise.all(zones.map((clip) => page.screenshot({ clip, animations: 'disabled' })));
    const clair = await capturer();
    await page.getByTestId('bouton-theme').click();
    await expect
      .poll(() => page.evaluate(() => document.documentElement.dataset.theme))
      .toBe('sombre');
    await page.mouse.move(0, 0);
    const sombre = await capturer();
    writeFileSync(join(CAPTURES, 'carte-editeur-clair.png'), clair[0]);
    writeFileSync(join(CAPTURES, 'carte-editeur-sombre.png'), sombre[0]);
    // The same pixels encode to the same PNG bytes.
    for (const [i, image] of clair.entries()) expect(Buffer.compare(image, sombre[i])).toBe(0);
    await page.screenshot({ path: join(CAPTURES, 'apropos-sombre-1280.png'), fullPage: true });
    await page.getByTestId('bouton-theme').click();
  });

  it('fits the three screens in a phone window', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    for (const [entree, ecran] of [
      ['drawer-formation', 'ecran-formation'],
      ['drawer-aide', 'ecran-aide'],
      ['drawer-apropos', 'ecran-apropos'],
    ]) {
      await page.getByTestId('bouton-menu-mobile').click();
      await aller(entree, ecran);
      await sansDebordement();
      await page.screenshot({ path: join(CAPTURES, `${ecran}-390.png`), fullPage: true });
    }
    await aller('bouton-menu-mobile', 'drawer-modules');
    await aller('drawer-formation', 'ecran-formation');
    await page.getByTestId('evaluer-module2').click();
    await sansDebordement();
    await page.screenshot({ path: join(CAPTURES, 'quiz-390.png'), fullPage: true });
  });
});
