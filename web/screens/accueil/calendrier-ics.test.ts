import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { ValeursFiche } from '../../core';
import {
  echapperTexteIcs,
  ecrireCalendrierIcs,
  evenementsAVenir,
  lireHeure,
  plierLigneIcs,
} from './calendrier-ics';

const MAINTENANT = new Date(2026, 11, 3, 15, 30);

const matchs: ValeursFiche[] = [
  {
    id: '6f1c0e7a-1111-4aaa-8bbb-000000000001',
    version_enregistrement: 3,
    modifie_le: '2026-12-01T10:00:00.000Z',
    date_match: '06/12/2026',
    adversaire_nom: 'Racing Club de Bacongo, « les Lions »; réserve',
    nom_tournoi: 'Tournoi inter-quartiers',
    terrain_lieu: 'Terrain École A',
    schema_tactique: '4-3-3 Offensif',
    statut: 'À disputer',
    observations: 'Demi-finale.\nRendez-vous à 14h00 \\ vestiaire 2.',
  },
  // Played, passed, example: none of them is upcoming.
  { id: 'm-joue', date_match: '29/11/2026', statut: 'Victoire', adversaire_nom: 'AS Mfilou' },
  { id: 'm-passe', date_match: '01/12/2026', statut: 'À disputer', adversaire_nom: 'FC Passé' },
  {
    id: 'm-ex',
    date_match: '20/12/2026',
    statut: 'À disputer',
    adversaire_nom: 'Exemple',
    est_exemple: true,
  },
];

const seances: ValeursFiche[] = [
  {
    id: '6f1c0e7a-2222-4aaa-8bbb-000000000002',
    version_enregistrement: 1,
    date_seance: '04/12/2026',
    theme_travail: 'Finition & Tirs au but',
    horaire_terrain: '16h30 · Terrain École A',
    duree_minutes: 75,
    statut: 'Programmée',
  },
  {
    // Late session running past midnight, no written duration.
    id: '6f1c0e7a-3333-4aaa-8bbb-000000000003',
    date_seance: '05/12/2026',
    theme_travail: 'Opposition deux camps',
    horaire_terrain: 'Stade 23:00',
    duree_minutes: 0,
    statut: 'Veille de match',
  },
  {
    id: '6f1c0e7a-4444-4aaa-8bbb-000000000004',
    date_seance: '07/12/2026',
    theme_travail: 'Physique & Endurance',
    horaire_terrain: 'Terrain de la Mairie',
    duree_minutes: 60,
    statut: 'Programmée',
  },
  { id: 's-faite', date_seance: '27/11/2026', statut: 'Effectuée', horaire_terrain: '16h30' },
];

const TABLES = { matchs_tournois_foot: matchs, seances_entrainement_foot: seances };

function fichier(tables: Record<string, ValeursFiche[]> = TABLES, paysCode = 'CG'): string {
  return ecrireCalendrierIcs(evenementsAVenir(tables, MAINTENANT), {
    nomCalendrier: 'AS Quorvane, saison 2026',
    paysCode,
    maintenant: MAINTENANT,
  });
}

// Reads calendars with python3-icalendar as an import would, keyed by UID:
// prints the events of the last file and the count after every file.
const LECTEUR = `
import json, sys
from icalendar import Calendar
agenda = {}
comptes = []
for chemin in sys.argv[1:]:
    cal = Calendar.from_ical(open(chemin, 'rb').read())
    for ev in cal.walk('VEVENT'):
        uid = str(ev['UID'])
        seq = int(ev.get('SEQUENCE', 0))
        if uid not in agenda or seq >= agenda[uid]['sequence']:
            d, f = ev.decoded('DTSTART'), ev.decoded('DTEND')
            agenda[uid] = {
                'uid': uid, 'sequence': seq, 'resume': str(ev['SUMMARY']),
                'lieu': str(ev.get('LOCATION', '')), 'description': str(ev.get('DESCRIPTION', '')),
                'debut': d.isoformat(), 'fin': f.isoformat(),
                'fuseau': str(getattr(d, 'tzinfo', None) or ''),
                'decalage': d.utcoffset().total_seconds() / 60 if getattr(d, 'tzinfo', None) else None,
            }
    comptes.append(len(agenda))
print(json.dumps({'comptes': comptes, 'evenements': sorted(agenda.values(), key=lambda e: e['debut'])}))
`;

interface EvenementLu {
  uid: string;
  sequence: number;
  resume: string;
  lieu: string;
  description: string;
  debut: string;
  fin: string;
  fuseau: string;
  decalage: number | null;
}

function lireAvecIcalendar(...textes: string[]): { comptes: number[]; evenements: EvenementLu[] } {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-ics-'));
  const chemins = textes.map((t, i) => {
    const chemin = join(dossier, `calendrier-${i}.ics`);
    writeFileSync(chemin, t, 'utf8');
    return chemin;
  });
  return JSON.parse(
    // Debian's interpreter: the one python3-icalendar is installed for.
    execFileSync('/usr/bin/python3', ['-c', LECTEUR, ...chemins]).toString(),
  ) as {
    comptes: number[];
    evenements: EvenementLu[];
  };
}

describe('écriture iCalendar', () => {
  it.each([
    ['a,b;c\\d', 'a\\,b\\;c\\\\d'],
    ['ligne 1\nligne 2\r\nligne 3', 'ligne 1\\nligne 2\\nligne 3'],
    ['rien à faire', 'rien à faire'],
  ])('escapes %j', (brut, attendu) => {
    expect(echapperTexteIcs(brut)).toBe(attendu);
  });

  it.each([['é'], ['⚽'], ['𝄞'], ['a']])('folds at 75 octets without cutting %s', (c) => {
    const ligne = `SUMMARY:${c.repeat(100)}`;
    const plie = plierLigneIcs(ligne);
    const morceaux = plie.split('\r\n');
    expect(morceaux.length).toBeGreaterThan(1);
    for (const m of morceaux) expect(new TextEncoder().encode(m).length).toBeLessThanOrEqual(75);
    for (const m of morceaux.slice(1)) expect(m.startsWith(' ')).toBe(true);
    expect(morceaux.map((m, i) => (i === 0 ? m : m.slice(1))).join('')).toBe(ligne);
  });

  it.each([
    ['16h30 · Terrain École A', 16 * 60 + 30],
    ['Stade 23:00', 23 * 60],
    ['9h sur le terrain', 9 * 60],
    ['Terrain de la Mairie', null],
    ['N°3 Hangar', null],
  ])('reads the start time of %j', (texte, minutes) => {
    expect(lireHeure(texte)).toBe(minutes);
  });

  it('ends every line with CRLF and keeps every physical line within 75 octets', () => {
    const texte = fichier();
    expect(texte.endsWith('\r\n')).toBe(true);
    expect(texte.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
    for (const l of texte.split('\r\n'))
      expect(new TextEncoder().encode(l).length).toBeLessThan(76);
  });

  it('is read by python3-icalendar with the club times, escapes and identifiers', () => {
    const { evenements } = lireAvecIcalendar(fichier());
    expect(evenements.map((e) => e.uid)).toEqual([
      '6f1c0e7a-2222-4aaa-8bbb-000000000002@quorvane.kalvor',
      '6f1c0e7a-3333-4aaa-8bbb-000000000003@quorvane.kalvor',
      '6f1c0e7a-1111-4aaa-8bbb-000000000001@quorvane.kalvor',
      '6f1c0e7a-4444-4aaa-8bbb-000000000004@quorvane.kalvor',
    ]);
    const [finition, opposition, match, physique] = evenements as [
      EvenementLu,
      EvenementLu,
      EvenementLu,
      EvenementLu,
    ];
    expect(finition).toMatchObject({
      debut: '2026-12-04T16:30:00+01:00',
      fin: '2026-12-04T17:45:00+01:00',
      decalage: 60,
      sequence: 1,
      resume: 'Entraînement : Finition & Tirs au but',
    });
    expect(finition.fuseau).toContain('Brazzaville');
    // No duration written: the default 90 minutes, across midnight.
    expect(opposition).toMatchObject({
      debut: '2026-12-05T23:00:00+01:00',
      fin: '2026-12-06T00:30:00+01:00',
    });
    // No time at all: all-day events on their date.
    expect(match).toMatchObject({ debut: '2026-12-06', fin: '2026-12-07', sequence: 3 });
    expect(match.resume).toBe('Match contre Racing Club de Bacongo, « les Lions »; réserve');
    expect(match.description).toContain('Demi-finale.\nRendez-vous à 14h00 \\ vestiaire 2.');
    expect(match.lieu).toBe('Terrain École A');
    expect(physique).toMatchObject({ debut: '2026-12-07', fin: '2026-12-08' });
  });

  it('writes the zone of the club country, at its own offset', () => {
    const { evenements } = lireAvecIcalendar(fichier(TABLES, 'SN'));
    expect(evenements[0]).toMatchObject({ debut: '2026-12-04T16:30:00+00:00', decalage: 0 });
  });

  it('adds nothing on a second import, and a newer version replaces its event', () => {
    const premier = fichier();
    const modifie = matchs.map((m) =>
      m.id === '6f1c0e7a-1111-4aaa-8bbb-000000000001'
        ? { ...m, version_enregistrement: 4, terrain_lieu: 'Stade de la Révolution' }
        : m,
    );
    const second = fichier({ ...TABLES, matchs_tournois_foot: modifie });
    const { comptes, evenements } = lireAvecIcalendar(premier, premier, second);
    expect(comptes).toEqual([4, 4, 4]);
    expect(evenements.find((e) => e.sequence === 4)?.lieu).toBe('Stade de la Révolution');
  });

  it('writes an empty but valid calendar when nothing is coming', () => {
    const { comptes } = lireAvecIcalendar(fichier({}));
    expect(comptes).toEqual([0]);
  });
});
