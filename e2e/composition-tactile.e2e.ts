// The line-up by touch on a 360 px phone screen: taps place a player as the
// keyboard does, a finger resting on a roster player drags him onto the
// pitch, a position drags onto another or onto the bench, and the line-up
// saved that way is the one stored with the match.
import type { Browser, BrowserContext, CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { importerCsv, lireTable, ouvrirModule, ouvrirPageProprietaire } from './fiches-outils';

let hote: HoteLance;
let navigateur: Browser;
let contexte: BrowserContext;
let page: Page;
let cdp: CDPSession;

const sonder = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 30_000, interval: 100 });

const csv = (lignes: string[][]) =>
  Buffer.from('\uFEFF' + lignes.map((l) => l.join(';')).join('\r\n'));

function dateDans(jours: number): string {
  const d = new Date();
  d.setDate(d.getDate() + jours);
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`;
}

async function centre(testId: string): Promise<{ x: number; y: number }> {
  const boite = await page.getByTestId(testId).boundingBox();
  if (!boite) throw new Error(`${testId} absent`);
  return { x: boite.x + boite.width / 2, y: boite.y + boite.height / 2 };
}

async function toucher(testId: string): Promise<void> {
  await page.getByTestId(testId).scrollIntoViewIfNeeded();
  const { x, y } = await centre(testId);
  await page.touchscreen.tap(x, y);
}

const point = (x: number, y: number) => ({ touchPoints: [{ x, y, id: 1 }] });

/** A finger from one control to another; `appui`: it first rests until the drag starts. */
async function glisser(de: string, vers: string, appui: boolean): Promise<void> {
  const a = await centre(de);
  const b = await centre(vers);
  for (const c of [a, b]) {
    // Below the sticky top bar.
    expect(c.y, `${de} → ${vers} hors de l'écran`).toBeGreaterThan(70);
    expect(c.y).toBeLessThan(800);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', ...point(a.x, a.y) });
  if (appui) {
    await sonder(() => page.getByTestId('composition-match').getAttribute('data-glisse')).toBe(
      'actif',
    );
  }
  const pas = 10;
  for (let i = 1; i <= pas; i += 1) {
    await cdp.send('Input.dispatchTouchEvent', {
      type: 'touchMove',
      ...point(a.x + ((b.x - a.x) * i) / pas, a.y + ((b.y - a.y) * i) / pas),
    });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

beforeAll(async () => {
  hote = await demarrerHote();
  navigateur = await lancerChromium();
  contexte = await navigateur.newContext({
    // Wide for the CSV import, which a phone screen does not offer.
    viewport: { width: 1280, height: 800 },
    hasTouch: true,
    acceptDownloads: true,
  });
  page = await ouvrirPageProprietaire(contexte, hote.url, 1280, 800);
  cdp = await contexte.newCDPSession(page);
  await ouvrirModule(page, 'module1');
  await importerCsv(page, 'module1', {
    name: 'joueurs.csv',
    mimeType: 'text/csv',
    buffer: csv([
      ['nom_surnom', 'numero_maillot', 'buts_saison', 'statut', 'poste_terrain'],
      ['Ngoma', '1', '0', 'Titulaire apte', 'Gardien de but'],
      ['Bouanga', '4', '0', 'Titulaire apte', 'Défenseur central'],
      ['Loukoula', '9', '14', 'Capitaine', 'Avant-centre (Buteur)'],
    ]),
  });
  await ouvrirModule(page, 'module2');
  await importerCsv(page, 'module2', {
    name: 'matchs.csv',
    mimeType: 'text/csv',
    buffer: csv([
      [
        'date_match',
        'adversaire_nom',
        'nom_tournoi',
        'terrain_lieu',
        'schema_tactique',
        'buts_pour',
        'buts_contre',
        'statut',
      ],
      [
        dateDans(5),
        'AS Mfilou',
        'Coupe du Chef de quartier',
        'Terrain École A',
        '4-4-2 Classique',
        '0',
        '0',
        'À disputer',
      ],
    ]),
  });
}, 300_000);

afterAll(async () => {
  await navigateur?.close();
  await hote?.arreter();
});

it('places players by tap and by drag at 360 px and saves the line-up', async () => {
  await page.setViewportSize({ width: 360, height: 800 });
  await page.getByTestId('barre-navigation-bas').waitFor();
  const joueurs = await lireTable<{ id: string; nom_surnom: string }>(page, 'joueurs_quorvane');
  const id = (nom: string) => joueurs.find((j) => j.nom_surnom === nom)?.id ?? '';
  const [match] = await lireTable<{ id: string }>(page, 'matchs_tournois_foot');
  await page.getByTestId('recherche-module2').fill(match?.id ?? '');
  await sonder(() => page.getByTestId('liste-module2').locator('tr[data-id]').count()).toBe(1);
  const cellule = page.getByTestId('liste-module2').locator('tr[data-id] td').nth(1);
  const boite = await cellule.boundingBox();
  await page.touchscreen.tap((boite?.x ?? 0) + 5, (boite?.y ?? 0) + 5);
  const compo = page.getByTestId('composition-match');
  await compo.waitFor();
  await sonder(() => compo.textContent()).toContain('Loukoula');
  const aria = (poste: string) => page.getByTestId(`poste-${poste}`).getAttribute('aria-label');

  // Taps: a player, then a position.
  await toucher(`joueur-compo-${id('Loukoula')}`);
  await toucher('poste-ATG');
  await sonder(() => aria('ATG')).toBe('Attaquant gauche : Loukoula, n° 9');

  // Nothing on the line-up may stick out of the phone's screen.
  const largeur = await compo.evaluate((el) => el.scrollWidth);
  expect(largeur).toBeLessThanOrEqual(360);

  // A finger resting on a roster player drags him onto the pitch.
  await page.getByTestId('poste-GB').evaluate((el) => el.scrollIntoView({ block: 'center' }));
  await glisser(`joueur-compo-${id('Ngoma')}`, 'poste-GB', true);
  await sonder(() => aria('GB')).toBe('Gardien de but : Ngoma, n° 1');
  // The defence in the middle of the screen, clear of the sticky top bar.
  await page.getByTestId('poste-DCG').evaluate((el) => el.scrollIntoView({ block: 'center' }));
  await glisser(`joueur-compo-${id('Bouanga')}`, 'poste-DCG', true);
  await sonder(() => aria('DCG')).toBe('Défenseur central gauche : Bouanga, n° 4');

  // A position dragged onto another moves its player; onto the bench, benches him.
  await glisser('poste-DCG', 'poste-DCD', false);
  await sonder(() => aria('DCD')).toBe('Défenseur central droit : Bouanga, n° 4');
  expect(await aria('DCG')).toBe('Défenseur central gauche : libre');
  // The position just under the top bar, the bench further down the same screen.
  await page
    .getByTestId('poste-DCD')
    .evaluate((el) => window.scrollBy(0, el.getBoundingClientRect().top - 120));
  await glisser('poste-DCD', 'banc-composition', false);
  await sonder(() => page.getByTestId('banc-composition').textContent()).toBe('Bouanga (n° 4)');

  await toucher('btn-enregistrer-composition');
  await sonder(() => page.getByTestId('message-composition').textContent()).toBe(
    'Composition enregistrée : 2 titulaire(s), 1 remplaçant(s).',
  );
  const [stocke] = await lireTable<{
    composition?: { titulaires: { poste: string; nom: string }[]; remplacants: { nom: string }[] };
  }>(page, 'matchs_tournois_foot');
  expect(stocke?.composition?.titulaires.map((t) => `${t.poste}:${t.nom}`).sort()).toEqual([
    'ATG:Loukoula',
    'GB:Ngoma',
  ]);
  expect(stocke?.composition?.remplacants.map((r) => r.nom)).toEqual(['Bouanga']);

  // The squad goes to WhatsApp: the browser's window takes the link, which
  // never leaves this machine (every outside address is cut).
  const sorties: string[] = [];
  await contexte.route(/^https?:\/\/(?!127\.0\.0\.1|localhost)/, (r) => {
    sorties.push(r.request().url());
    return r.abort();
  });
  const fenetre = contexte.waitForEvent('page');
  await toucher('btn-convoquer-whatsapp');
  const whatsapp = await fenetre;
  await sonder(() => sorties[0] ?? '').toMatch(/^https:\/\/wa\.me\/\d*\?text=/);
  await whatsapp.close();
  const texte = new URL(sorties[0] ?? '').searchParams.get('text') ?? '';
  expect(texte.split('\n')).toEqual([
    expect.stringMatching(/^\*Convocation — .+\*$/),
    'Match contre AS Mfilou (Coupe du Chef de quartier)',
    expect.stringMatching(/^Date : \p{L}+ \d{2}\/\d{2}\/\d{4} · heure à confirmer$/u),
    'Terrain : Terrain École A',
    '',
    '*Titulaires (2) — 4-4-2 Classique*',
    '- GB · n° 1 Ngoma',
    '- ATG · n° 9 Loukoula',
    '',
    '*Remplaçants (1)*',
    '- n° 4 Bouanga',
    '',
    'Merci de confirmer votre présence.',
  ]);
  await sonder(() => page.getByTestId('message-composition').textContent()).toBe(
    "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.",
  );
});
