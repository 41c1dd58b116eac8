// The team calendar a phone subscribes to over the Wi-Fi: the address shown
// on the team screen (its QR Code read by zbarimg) serves a calendar that
// python3-icalendar reads as a calendar app would, follows the records, and
// refuses every other secret. Runs in its own network namespace, like the
// team road.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { importerCsv, ouvrirModule, ouvrirPageProprietaire } from './fiches-outils';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const DOSSIER = mkdtempSync(join(tmpdir(), 'kalvor-abonnement-'));

function dossierWeb(): string | undefined {
  const web = process.env.KALVOR_E2E_DOSSIER_WEB;
  return web ? resolve(web) : undefined;
}

/** A local date `jours` days from today, as the fields hold it. */
function dateDans(jours: number): string {
  const d = new Date();
  d.setDate(d.getDate() + jours);
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`;
}

const ENTETE_MATCHS = [
  'date_match',
  'adversaire_nom',
  'nom_tournoi',
  'terrain_lieu',
  'schema_tactique',
  'buts_pour',
  'buts_contre',
  'statut',
];
const match = (jours: number, adversaire: string, terrain: string, statut: string) => [
  dateDans(jours),
  adversaire,
  'Coupe du Chef de quartier',
  terrain,
  '4-4-2 Classique',
  '0',
  '0',
  statut,
];

const csv = (lignes: string[][]) =>
  Buffer.from('\uFEFF' + lignes.map((l) => l.join(';')).join('\r\n'));

interface EvenementLu {
  uid: string;
  resume: string;
  debut: string;
  tz: string;
}

/** The events of a calendar text as python3-icalendar reads them. */
function lireCalendrier(texte: string): { nom: string; evenements: EvenementLu[] } {
  const chemin = join(DOSSIER, `lu-${Date.now()}.ics`);
  writeFileSync(chemin, texte);
  const script = `
import json, sys
from icalendar import Calendar
cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())
evs = []
for ev in cal.walk('VEVENT'):
    debut = ev.decoded('DTSTART')
    evs.append({'uid': str(ev['UID']), 'resume': str(ev['SUMMARY']), 'debut': debut.isoformat(),
                'tz': str(ev['DTSTART'].params.get('TZID', ''))})
print(json.dumps({'nom': str(cal.get('X-WR-CALNAME', '')), 'evenements': sorted(evs, key=lambda e: e['debut'])}))
`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, chemin]).toString());
}

async function lire(adresse: string): Promise<{ code: number; texte: string; type: string }> {
  const r = await fetch(adresse);
  return { code: r.status, texte: await r.text(), type: r.headers.get('content-type') ?? '' };
}

if (!dansEspaceReseau()) {
  it('abonnement au calendrier : dans un espace réseau isolé', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename);
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
} else {
  let hote: HoteLance;
  let navigateur: Browser;
  let page: Page;

  beforeAll(async () => {
    hote = await demarrerHote({ dossierWeb: dossierWeb() });
    navigateur = await lancerChromium();
    page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    await ouvrirModule(page, 'module2');
    await importerCsv(page, 'module2', {
      name: 'matchs.csv',
      mimeType: 'text/csv',
      buffer: csv([
        ENTETE_MATCHS,
        match(4, 'Racing Club de Bacongo', 'Terrain École A', 'À disputer'),
        match(-4, 'AS Mfilou', 'Terrain École A', 'Victoire'),
      ]),
    });
    await ouvrirModule(page, 'module3');
    await importerCsv(page, 'module3', {
      name: 'seances.csv',
      mimeType: 'text/csv',
      buffer: csv([
        [
          'date_seance',
          'theme_travail',
          'horaire_terrain',
          'joueurs_presents',
          'duree_minutes',
          'statut',
        ],
        [
          dateDans(2),
          'Finition & Tirs au but',
          '18h30 · Terrain de la Mairie',
          '0',
          '75',
          'Programmée',
        ],
      ]),
    });
  }, 300000);

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  it('l’adresse affichée sert le calendrier à jour et refuse tout autre secret', async () => {
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('btn-toggle-wifi').click();
    await page
      .getByTestId('badge-serveur-wifi')
      .getByText(`Actif · ${URL_LAN}`)
      .waitFor({ timeout: 60000 });
    const champ = page.getByTestId('adresse-abonnement-calendrier');
    await champ.waitFor({ timeout: 30000 });
    const adresse = (await champ.textContent()) ?? '';
    expect(adresse).toMatch(new RegExp(`^${URL_LAN}/calendrier/[0-9a-f]{64}\\.ics$`));

    // The QR Code carries the same address.
    const image = join(DOSSIER, 'qr.png');
    await page.getByTestId('qr-abonnement-calendrier').screenshot({ path: image });
    const lu = execFileSync('zbarimg', ['--quiet', '--raw', image]).toString().trim();
    expect(lu).toBe(adresse);

    const servi = await lire(adresse);
    expect(servi.code).toBe(200);
    expect(servi.type).toContain('text/calendar');
    const calendrier = lireCalendrier(servi.texte);
    expect(calendrier.evenements.map((e) => e.resume)).toEqual([
      'Entraînement : Finition & Tirs au but',
      'Match contre Racing Club de Bacongo',
    ]);
    const [seance] = calendrier.evenements;
    expect(seance?.debut).toMatch(/T18:30:00\+01:00$/);
    expect(seance?.tz).toBe('Africa/Brazzaville');

    // Every other address gets the same bare answer, without the calendar.
    const secret = adresse.slice(`${URL_LAN}/calendrier/`.length, -'.ics'.length);
    const voisin = `${secret.slice(0, -1)}${secret.endsWith('0') ? '1' : '0'}`;
    for (const autre of [
      `${URL_LAN}/calendrier/${voisin}.ics`,
      `${URL_LAN}/calendrier/.ics`,
      `${URL_LAN}/calendrier/`,
    ]) {
      const refus = await lire(autre);
      expect(refus.code, autre).toBe(404);
      expect(refus.texte).not.toContain('VCALENDAR');
    }

    // A fixture added on the principal reaches the subscribed calendar, same UIDs kept.
    await ouvrirModule(page, 'module2');
    await importerCsv(page, 'module2', {
      name: 'match-neuf.csv',
      mimeType: 'text/csv',
      buffer: csv([ENTETE_MATCHS, match(6, 'JS Talangaï', 'Stade Marchand', 'À disputer')]),
    });
    await expect
      .poll(async () => lireCalendrier((await lire(adresse)).texte).evenements.length, {
        timeout: 30000,
        interval: 250,
      })
      .toBe(3);
    const suite = lireCalendrier((await lire(adresse)).texte);
    for (const e of calendrier.evenements) {
      expect(suite.evenements.map((s) => s.uid)).toContain(e.uid);
    }
  }, 240000);
}
