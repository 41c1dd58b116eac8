// The coach's season in a real Chromium against the real host: Home answers
// what comes next, the form, who cannot play and the cash box, with the
// examples left out; each tile opens its list filtered; the phone shows one
// column; the exported calendar is read by python3-icalendar.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  enregistrerPdfDuVisualiseur,
  fichiersSous,
  importerCsv,
  lireTable,
  ouvrirModule,
  ouvrirPageProprietaire,
} from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';

const CAPTURES = '/tmp/saison-captures';

let hote: HoteLance;
let navigateur: Browser;
let page: Page;

const sonder = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 30_000, interval: 100 });

const sansEspaces = (t: string | null) => (t ?? '').replace(/\s+/g, ' ').trim();

/** A local date `jours` days from today, as the fields hold it. */
function dateDans(jours: number): string {
  const d = new Date();
  d.setDate(d.getDate() + jours);
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`;
}

const cellule = (c: string) => (c.includes(';') ? `"${c.replace(/"/g, '""')}"` : c);
const csv = (lignes: string[][]) =>
  Buffer.from('\uFEFF' + lignes.map((l) => l.map(cellule).join(';')).join('\r\n'));

async function importer(moduleId: string, lignes: string[][]): Promise<void> {
  await ouvrirModule(page, moduleId);
  await importerCsv(page, moduleId, {
    name: `${moduleId}.csv`,
    mimeType: 'text/csv',
    buffer: csv(lignes),
  });
}

async function allerAccueil(): Promise<void> {
  if ((page.viewportSize()?.width ?? 1280) >= 640) {
    await page.getByTestId('nav-accueil').click();
  } else {
    await page.getByTestId('btn-nav-plus').click();
    await page.getByTestId('drawer-plus-accueil').click();
  }
  await page.getByTestId('tableau-saison').waitFor();
}

/** The events of .ics files as python3-icalendar reads them, merged by UID as an import does. */
function lireCalendriers(...chemins: string[]): {
  comptes: number[];
  evenements: { uid: string; resume: string; debut: string; fin: string; lieu: string }[];
} {
  const script = `
import json, sys
from icalendar import Calendar
agenda, comptes = {}, []
for chemin in sys.argv[1:]:
    for ev in Calendar.from_ical(open(chemin, 'rb').read()).walk('VEVENT'):
        agenda[str(ev['UID'])] = {
            'uid': str(ev['UID']), 'resume': str(ev['SUMMARY']), 'lieu': str(ev.get('LOCATION', '')),
            'debut': ev.decoded('DTSTART').isoformat(), 'fin': ev.decoded('DTEND').isoformat()}
    comptes.append(len(agenda))
print(json.dumps({'comptes': comptes, 'evenements': sorted(agenda.values(), key=lambda e: e['debut'])}))
`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, ...chemins]).toString());
}

beforeAll(async () => {
  mkdirSync(CAPTURES, { recursive: true });
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
  // The examples first: Home must not count them.
  await page.getByTestId('charger-exemples-accueil').click();
  await page.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached' });
  await importer('module1', [
    ['nom_surnom', 'numero_maillot', 'buts_saison', 'statut', 'poste_terrain'],
    ['Loukoula', '9', '14', 'Capitaine', 'Avant-centre (Buteur)'],
    ['Mabiala', '10', '7', 'Suspendu (cartons)', 'Meneur de jeu (N°10)'],
    ['Ngoma', '1', '0', 'Blessé / Repos', 'Gardien de but'],
    ['Bouanga', '7', '3', 'Titulaire apte', 'Défenseur central'],
  ]);
  const entete = [
    'date_match',
    'adversaire_nom',
    'nom_tournoi',
    'terrain_lieu',
    'schema_tactique',
    'buts_pour',
    'buts_contre',
    'statut',
  ];
  const match = (j: number, adv: string, pour: string, contre: string, statut: string) => [
    dateDans(j),
    adv,
    'Coupe du Chef de quartier',
    'Terrain École A',
    '4-4-2 Classique',
    pour,
    contre,
    statut,
  ];
  await importer('module2', [
    entete,
    match(-20, 'AS Mfilou', '2', '1', 'Victoire'),
    match(-13, 'JS Talangaï', '1', '1', 'Qualification TAB'),
    match(-6, 'FC Poto-Poto', '0', '2', 'Défaite'),
    match(3, 'Racing Club de Bacongo', '0', '0', 'À disputer'),
    match(10, 'Étoile, du Nord; B', '0', '0', 'À disputer'),
  ]);
  await importer('module3', [
    [
      'date_seance',
      'theme_travail',
      'horaire_terrain',
      'joueurs_presents',
      'duree_minutes',
      'statut',
    ],
    [dateDans(-5), 'Physique & Endurance', '16h30 · Terrain École A', '15', '90', 'Effectuée'],
    [dateDans(-3), 'Conservation & Passes', '16h30 · Terrain École A', '18', '90', 'Effectuée'],
    [
      dateDans(1),
      'Finition & Tirs au but',
      '18h00 · Terrain de la Mairie',
      '0',
      '75',
      'Programmée',
    ],
  ]);
  await importer('module4', [
    ['designation_lot', 'quantite_bon_etat', 'statut'],
    ['Trousse de soins du banc', '1', 'À renouveler'],
    ['Ballons de match', '5', 'Complet & Propre'],
  ]);
  await importer('module5', [
    [
      'contributeur_poste',
      'rubrique_club',
      'mode_collecte',
      'montant_attendu',
      'montant_verse',
      'statut',
    ],
    [
      'Cotisations',
      'Cotisation eau & transport',
      'Espèces main propre',
      '20000',
      '20000',
      'Encaissé / Payé',
    ],
    [
      'Pharmacie',
      'Achat ballons / pharmacie',
      'Espèces main propre',
      '8000',
      '8000',
      'Encaissé / Payé',
    ],
  ]);
  await allerAccueil();
}, 300_000);

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

const tuile = (id: string) => page.getByTestId(id);

describe('tableau de bord de la saison', () => {
  it('answers what comes next, the form, who cannot play and the cash, without the examples', async () => {
    await sonder(async () =>
      sansEspaces(await tuile('tuile-prochain-match').textContent()),
    ).toContain('Racing Club de Bacongo');
    const prochain = sansEspaces(await tuile('tuile-prochain-match').textContent());
    expect(prochain).toContain(`${dateDans(3)} · dans 3 jours`);
    expect(prochain).toContain('Terrain École A');
    expect(prochain).toContain('Coupe du Chef de quartier');
    expect(sansEspaces(await tuile('tuile-prochaine-seance').textContent())).toContain(
      `${dateDans(1)} · demain`,
    );
    // The examples hold one more win and one more draw: they are left out.
    expect(sansEspaces(await page.getByTestId('bilan-saison').textContent())).toBe(
      '3 matchs joués · 1 V · 1 N · 1 D',
    );
    const resultats = sansEspaces(await tuile('tuile-derniers-resultats').textContent());
    expect(resultats).toContain('Buts : 3 marqués, 4 encaissés');
    expect(await tuile('tuile-derniers-resultats').locator('svg').getAttribute('aria-label')).toBe(
      'Derniers résultats : V 2-1, N (TAB) 1-1, D 0-2',
    );
    const indisponibles = sansEspaces(await tuile('tuile-indisponibles').textContent());
    expect(indisponibles).toContain('Mabiala (n° 10)');
    expect(indisponibles).toContain('Ngoma (n° 1)');
    expect(indisponibles).not.toContain('Bouanga');
    expect(sansEspaces(await page.getByTestId('caisse-recettes').textContent())).toBe(
      'Encaissé : 20 000 FCFA',
    );
    expect(sansEspaces(await page.getByTestId('caisse-depenses').textContent())).toBe(
      'Dépensé : 8 000 FCFA',
    );
    expect(sansEspaces(await page.getByTestId('caisse-solde').textContent())).toBe(
      'Solde : 12 000 FCFA',
    );
    const buteurs = await tuile('tuile-buteurs').locator('.kalvor-saison-nom').allTextContents();
    expect(buteurs).toEqual(['Loukoula', 'Mabiala', 'Bouanga']);
    expect(sansEspaces(await tuile('tuile-presences').textContent())).toContain(
      'Moyenne : 17 joueurs sur 2 séances',
    );
    expect(sansEspaces(await tuile('tuile-a-renouveler').textContent())).toContain(
      'Trousse de soins du banc',
    );
    await page
      .getByTestId('tableau-saison')
      .screenshot({ path: join(CAPTURES, 'accueil-1280.png') });
  });

  it.each([
    // The lists show the examples beside the real records, as they always do.
    ['tuile-a-renouveler', 'module4', 'À renouveler', 2],
    ['indisponibles-suspendus', 'module1', 'Suspendu (cartons)', 1],
    ['tuile-prochain-match', 'module2', 'À disputer', 3],
    ['tuile-presences', 'module3', 'Effectuée', 4],
  ])('opens %s as the list of %s filtered on "%s"', async (id, moduleId, filtre, lignes) => {
    await allerAccueil();
    await tuile(id).click();
    await page.getByTestId(`module-${moduleId}`).waitFor();
    await sonder(() => page.getByTestId(`filtre-${moduleId}`).inputValue()).toBe(filtre);
    await sonder(() =>
      page.getByTestId(`liste-${moduleId}`).locator('tbody tr[data-id]').count(),
    ).toBe(lignes);
  });

  it('stands in one column on a phone', async () => {
    await page.setViewportSize({ width: 360, height: 800 });
    await allerAccueil();
    const boites = await page
      .locator('.kalvor-saison-grille > *')
      .evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON() as DOMRect));
    expect(boites).toHaveLength(8);
    expect(new Set(boites.map((b) => Math.round(b.x))).size).toBe(1);
    for (const b of boites) expect(b.x + b.width).toBeLessThanOrEqual(360);
    // Nothing wider than the screen.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(
      360,
    );
    await page
      .getByTestId('tableau-saison')
      .screenshot({ path: join(CAPTURES, 'accueil-360.png') });
    await tuile('tuile-buteurs').click();
    await page.getByTestId('module-module1').waitFor();
    await allerAccueil();
    await page.setViewportSize({ width: 1280, height: 900 });
  });
});

describe('calendrier .ics', () => {
  it('writes the upcoming fixtures and sessions; a second export imports as the same events', async () => {
    await allerAccueil();
    const exporter = async (): Promise<string> => {
      await page.getByTestId('btn-exporter-calendrier').click();
      await sonder(
        async () => await page.getByTestId('message-calendrier').textContent(),
      ).toContain('Calendrier exporté : 3 événements à venir.');
      const fichiers = fichiersSous(hote.dossierDocuments).filter((f) => f.endsWith('.ics'));
      expect(fichiers).toHaveLength(1);
      return fichiers[0] as string;
    };
    const premier = await exporter();
    const copie = join(hote.dossierTemporaire, 'premier.ics');
    execFileSync('cp', [premier, copie]);
    const second = await exporter();
    expect(second).toBe(premier);
    expect(readFileSync(premier, 'utf8')).toMatch(/^BEGIN:VCALENDAR\r\n/);

    const { comptes, evenements } = lireCalendriers(copie, second);
    expect(comptes).toEqual([3, 3]);
    const [seance, match, autre] = evenements;
    const iso = (j: number) => {
      const [jj, mm, aaaa] = dateDans(j).split('/');
      return `${aaaa}-${mm}-${jj}`;
    };
    expect(seance).toMatchObject({
      resume: 'Entraînement : Finition & Tirs au but',
      debut: `${iso(1)}T18:00:00+01:00`,
      fin: `${iso(1)}T19:15:00+01:00`,
    });
    expect(match).toMatchObject({
      resume: 'Match contre Racing Club de Bacongo',
      debut: iso(3),
      lieu: 'Terrain École A',
    });
    expect(autre?.resume).toBe('Match contre Étoile, du Nord; B');
    // One identifier per record, from the store's ids.
    const matchs = await lireTable<{ id: string; adversaire_nom: string; est_exemple: boolean }>(
      page,
      'matchs_tournois_foot',
    );
    const bacongo = matchs.find(
      (m) => m.adversaire_nom === 'Racing Club de Bacongo' && !m.est_exemple,
    );
    expect(match?.uid).toBe(`${bacongo?.id}@quorvane.kalvor`);
  });
});

describe('composition du match', () => {
  it('is placed by keyboard at 360 px, warns, is saved with the match and printed on its sheet', async () => {
    await page.setViewportSize({ width: 360, height: 800 });
    const joueurs = await lireTable<{ id: string; nom_surnom: string; est_exemple?: boolean }>(
      page,
      'joueurs_quorvane',
    );
    const idDe = (debut: string, exemple = false) =>
      joueurs.find((x) => x.nom_surnom.startsWith(debut) && !!x.est_exemple === exemple)?.id ?? '';
    const matchs = await lireTable<{
      id: string;
      adversaire_nom: string;
      est_exemple?: boolean;
      version_enregistrement: number;
    }>(page, 'matchs_tournois_foot');
    const match = matchs.find(
      (m) => m.adversaire_nom === 'Racing Club de Bacongo' && !m.est_exemple,
    );
    expect(match).toBeDefined();
    const idMatch = match?.id ?? '';

    await ouvrirModule(page, 'module2');
    await page.getByTestId('recherche-module2').fill(idMatch);
    const ligne = page.getByTestId('liste-module2').locator(`tr[data-id="${idMatch}"]`);
    await sonder(() => page.getByTestId('liste-module2').locator('tr[data-id]').count()).toBe(1);
    await ligne.locator('td').nth(1).click();
    const compo = page.getByTestId('composition-match');
    await compo.waitFor();
    await sonder(() => compo.textContent()).toContain('Loukoula');
    expect(await compo.locator('h3').textContent()).toBe('Composition tactique — 4-4-2 Classique');

    // Keyboard only: focus a control, press Enter.
    const presser = async (testId: string) => {
      await page.getByTestId(testId).focus();
      await page.keyboard.press('Enter');
    };
    const placerAuClavier = async (joueur: string, poste: string) => {
      await presser(`joueur-compo-${joueur}`);
      await presser(`poste-${poste}`);
      await sonder(() => page.getByTestId(`poste-${poste}`).getAttribute('aria-label')).toContain(
        joueurs.find((x) => x.id === joueur)?.nom_surnom ?? '?',
      );
    };
    await placerAuClavier(idDe('Loukoula'), 'ATG');
    await placerAuClavier(idDe('Ngoma'), 'GB');
    // Position first, then the player.
    await presser('poste-MCG');
    await presser(`joueur-compo-${idDe('Mabiala')}`);
    await sonder(() => page.getByTestId('poste-MCG').getAttribute('aria-label')).toBe(
      'Milieu central gauche : Mabiala, n° 10',
    );
    await presser(`joueur-compo-${idDe('Bouanga')}`);
    await presser('btn-compo-banc');
    // The example number 10 on the bench: one shirt for two players.
    await presser(`joueur-compo-${idDe('Mabiala', true)}`);
    await presser('btn-compo-banc');

    const avertissements = page.getByTestId('avertissements-composition');
    await sonder(() => avertissements.textContent()).toContain(
      'Attention : le maillot n° 10 est porté par Mabiala et Mabiala Christ « Petit Maestro ».',
    );
    const textes = await avertissements.locator('li').allTextContents();
    expect(textes).toContain('Attention : Ngoma est « Blessé / Repos » et ne devrait pas jouer.');
    expect(textes).toContain(
      'Attention : Mabiala est « Suspendu (cartons) » et ne devrait pas jouer.',
    );
    await compo.screenshot({ path: join(CAPTURES, 'composition-360.png') });

    await presser('btn-enregistrer-composition');
    await sonder(() => page.getByTestId('message-composition').textContent()).toBe(
      'Composition enregistrée : 3 titulaire(s), 2 remplaçant(s).',
    );
    const apres = (
      await lireTable<{
        id: string;
        version_enregistrement: number;
        composition?: { titulaires: { poste: string; nom: string }[]; remplacants: unknown[] };
      }>(page, 'matchs_tournois_foot')
    ).find((m) => m.id === idMatch);
    expect(apres?.version_enregistrement).toBe((match?.version_enregistrement ?? 0) + 1);
    expect(apres?.composition?.titulaires.map((t) => `${t.poste}:${t.nom}`).sort()).toEqual([
      'ATG:Loukoula',
      'GB:Ngoma',
      'MCG:Mabiala',
    ]);
    expect(apres?.composition?.remplacants).toHaveLength(2);

    await page.getByTestId('pdf-module2').click();
    const pdf = await enregistrerPdfDuVisualiseur(
      page,
      hote.dossierDocuments,
      /module2-portrait-\d+\.pdf$/,
    );
    const texte = execFileSync('pdftotext', ['-layout', pdf, '-']).toString();
    expect(texte).toContain('MATCH DE FOOTBALL');
    expect(texte).toContain('Composition tactique — 4-4-2 Classique');
    expect(texte).toContain('N° 1 · Ngoma — Gardien de but (GB)');
    expect(texte).toContain('N° 10 · Mabiala — Milieu central gauche (MCG)');
    expect(texte).toContain('N° 9 · Loukoula — Attaquant gauche (ATG)');
    expect(texte).toContain('N° 7 · Bouanga — Défenseur central');
    expect(texte).toContain('Remplaçants (2)');
    // A free position of the scheme is drawn with its code.
    expect(texte).toMatch(/\bATD\b/);
    execFileSync('pdftoppm', ['-png', '-r', '70', pdf, join(CAPTURES, 'feuille-match')]);
    await page.getByTestId('fermer-apercu').click();

    // Editing the match in its form keeps the line-up.
    await page.getByTestId('modifier-fiche-module2').click();
    await page.getByTestId('champ-terrain_lieu').fill('Stade de la Révolution');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(async () => {
      const m = (
        await lireTable<{
          id: string;
          terrain_lieu: string;
          composition?: { titulaires: unknown[] };
        }>(page, 'matchs_tournois_foot')
      ).find((x) => x.id === idMatch);
      return [m?.terrain_lieu, m?.composition?.titulaires.length];
    }).toEqual(['Stade de la Révolution', 3]);

    // A player deleted from the roster leaves the line-up, with a message.
    await ouvrirModule(page, 'module1');
    await page.getByTestId('recherche-module1').fill(idDe('Bouanga'));
    await sonder(() => page.getByTestId('liste-module1').locator('tr[data-id]').count()).toBe(1);
    await page.getByTestId('liste-module1').locator('tr[data-id] td').nth(1).click();
    await page.getByTestId('supprimer-fiche-module1').click();
    await page.getByTestId('confirmer-suppression').click();
    await sonder(async () =>
      (await lireTable<{ id: string }>(page, 'joueurs_quorvane')).some(
        (x) => x.id === idDe('Bouanga'),
      ),
    ).toBe(false);
    await ouvrirModule(page, 'module2');
    await page.getByTestId('recherche-module2').fill(idMatch);
    await sonder(() => page.getByTestId('liste-module2').locator('tr[data-id]').count()).toBe(1);
    await page.getByTestId('liste-module2').locator('tr[data-id] td').nth(1).click();
    await sonder(() => page.getByTestId('message-lecture-composition').allTextContents()).toEqual([
      "Bouanga ne figure plus dans l'effectif (fiche supprimée) : retiré de la composition.",
    ]);
    expect(await page.getByTestId('banc-composition').textContent()).toBe(
      'Mabiala Christ « Petit Maestro » (n° 10)',
    );
  });
});
