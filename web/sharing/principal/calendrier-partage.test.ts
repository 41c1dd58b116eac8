import { afterEach, describe, expect, it, vi } from 'vitest';
import { adresseAbonnement, PublicationCalendrier } from './calendrier-partage';

const invoke = vi.fn();
afterEach(() => {
  invoke.mockReset();
  delete (window as { __KALVOR_HOTE__?: unknown }).__KALVOR_HOTE__;
});

const calendrier = (stamp: string, resume: string) =>
  `BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTAMP:${stamp}\r\nSUMMARY:${resume}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n`;

describe('PublicationCalendrier', () => {
  it('hands the host a calendar only when its events changed, and keeps the path it gives', async () => {
    (window as { __KALVOR_HOTE__?: unknown }).__KALVOR_HOTE__ = { invoke };
    invoke.mockResolvedValue({ chemin: '/calendrier/abc.ics', ok: true });
    const textes = [
      calendrier('20270101T100000Z', 'Match contre A'),
      calendrier('20270101T100500Z', 'Match contre A'),
      calendrier('20270101T101000Z', 'Match contre B'),
    ];
    const publication = new PublicationCalendrier(async () => textes.shift() ?? '');
    expect(publication.cheminAbonnement).toBeNull();
    expect(await publication.publier()).toBe(true);
    expect(publication.cheminAbonnement).toBe('/calendrier/abc.ics');
    // Only the build's stamp moved: nothing to send.
    expect(await publication.publier()).toBe(false);
    expect(await publication.publier()).toBe(true);
    expect(invoke.mock.calls.map(([commande]) => commande)).toEqual([
      'maj_calendrier_wifi',
      'maj_calendrier_wifi',
    ]);
    expect(invoke.mock.calls[1]?.[1]).toEqual({
      icsTexte: expect.stringContaining('Match contre B'),
    });
  });

  it('a host that refuses keeps no address', async () => {
    (window as { __KALVOR_HOTE__?: unknown }).__KALVOR_HOTE__ = { invoke };
    invoke.mockRejectedValue(new Error('Commande inconnue'));
    const publication = new PublicationCalendrier(async () => calendrier('x', 'y'));
    await expect(publication.publier()).rejects.toThrow();
    expect(publication.cheminAbonnement).toBeNull();
  });
});

describe('adresseAbonnement', () => {
  it.each([
    ['http://10.77.0.1:47820', '/calendrier/abc.ics', 'http://10.77.0.1:47820/calendrier/abc.ics'],
    ['http://10.77.0.1:47820/', '/calendrier/abc.ics', 'http://10.77.0.1:47820/calendrier/abc.ics'],
    ['', '/calendrier/abc.ics', null],
    ['http://10.77.0.1:47820', null, null],
  ])('%s + %s', (base, chemin, attendu) => {
    expect(adresseAbonnement(base, chemin)).toBe(attendu);
  });
});
