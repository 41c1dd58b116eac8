import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { baseEssai as db } from '../core/base-essai.fixture';
import { ecrireMeta } from '../core';
import {
  adresseBaseInvitation,
  ajouterInvitation,
  CLE_INVITATIONS,
  creerInvitation,
  genererCodeInvitation,
  invitationSurAdresse,
  lireInvitations,
  messageInvitation,
  validerInvitation,
  type Invitation,
} from './invitations';

const T0 = Date.UTC(2026, 11, 1, 10, 0, 0);
const QUINZE_MIN = 15 * 60 * 1000;

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
});

const invitation = (partiel: Partial<Invitation> = {}): Invitation => ({
  ...creerInvitation(
    'id-1',
    'awa',
    'Awa Ndiaye',
    '+242 06 000',
    'http://10.0.0.2:47820/',
    T0,
    '042917',
  ),
  ...partiel,
});

describe('genererCodeInvitation', () => {
  it.each([
    [[0, 0, 0, 5], '000005'],
    [[0xff, 0xff, 0xff, 0xff], '967295'],
    [[0x00, 0x0f, 0x42, 0x40], '000000'],
  ])('reads four random bytes %j as %s', (octets, attendu) => {
    expect(genererCodeInvitation(() => Uint8Array.from(octets))).toBe(attendu);
  });

  it('draws six digits from the platform source by default', () => {
    const codes = new Set(Array.from({ length: 50 }, () => genererCodeInvitation()));
    for (const c of codes) expect(c).toMatch(/^\d{6}$/);
    expect(codes.size).toBeGreaterThan(40);
  });
});

describe('creerInvitation', () => {
  it('fills the record with a 15-minute expiry and the exact link', () => {
    expect(invitation()).toEqual({
      code: '042917',
      collaborateur_id: 'id-1',
      identifiant: 'awa',
      nom_complet: 'Awa Ndiaye',
      telephone_whatsapp: '+242 06 000',
      lien_local: 'http://10.0.0.2:47820/rejoindre-equipe?invite=042917',
      cree_le: '2026-12-01T10:00:00.000Z',
      expire_le: '2026-12-01T10:15:00.000Z',
      expire_le_ms: T0 + QUINZE_MIN,
      statut: 'active',
    });
  });
});

describe('base address', () => {
  it('prefers the LAN server while sharing, else the page', () => {
    expect(adresseBaseInvitation('http://10.0.0.2:47820', 'http://127.0.0.1:47821')).toBe(
      'http://10.0.0.2:47820',
    );
    expect(adresseBaseInvitation(null, 'http://127.0.0.1:47821')).toBe('http://127.0.0.1:47821');
    expect(adresseBaseInvitation(undefined, 'null')).toBe('');
  });

  it('rebuilds a shown link on the server address when sharing starts', () => {
    expect(invitationSurAdresse(invitation(), 'http://10.0.0.9:47820/').lien_local).toBe(
      'http://10.0.0.9:47820/rejoindre-equipe?invite=042917',
    );
  });
});

describe('validerInvitation', () => {
  const casRefus: [string, Partial<Invitation>, string, number, string][] = [
    ['cancelled', { statut: 'annulee' }, '042917', T0, 'Cette invitation a été annulée.'],
    ['used', { statut: 'consommee' }, '042917', T0, 'Cette invitation a déjà été utilisée.'],
    [
      'blocked by the server after wrong codes',
      { statut: 'bloquee' },
      '042917',
      T0,
      'Cette invitation a été bloquée après trop de codes erronés. Demandez-en une nouvelle au propriétaire.',
    ],
    [
      'one ms after expiry',
      {},
      '042917',
      T0 + QUINZE_MIN + 1,
      'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    ],
    [
      'expired by its text when the ms are missing',
      { expire_le_ms: undefined },
      '042917',
      T0 + QUINZE_MIN + 1,
      'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    ],
    [
      'no readable expiry at all',
      { expire_le_ms: undefined, expire_le: 'demain' },
      '042917',
      T0,
      'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    ],
    ['wrong code', {}, '042918', T0, "Code d'invitation incorrect."],
    // Cancelled is reported before expiry, expiry before the code.
    [
      'cancelled and expired',
      { statut: 'annulee' },
      '1',
      T0 + 2 * QUINZE_MIN,
      'Cette invitation a été annulée.',
    ],
  ];
  it.each(casRefus)('refuses: %s', (_cas, partiel, code, maintenant, raison) => {
    expect(validerInvitation(invitation(partiel), code, maintenant)).toEqual({
      valide: false,
      raison,
    });
  });

  it.each([
    ['at the expiry instant', {}, ' 042917 ', T0 + QUINZE_MIN],
    ['by its text when the ms are missing', { expire_le_ms: undefined }, '042917', T0 + QUINZE_MIN],
    ['with a status of the LAN server', { statut: 'en_cours' }, '042917', T0],
  ])('accepts %s', (_cas, partiel, code, maintenant) => {
    expect(validerInvitation(invitation(partiel), code, maintenant)).toEqual({ valide: true });
  });
});

describe('messageInvitation', () => {
  it('writes the 18 lines, markup kept as typed', () => {
    const inv = invitation({ nom_complet: 'Awa <b>"N"</b> ⚽' });
    const lignes = messageInvitation('KALVOR Quorvane', inv, 'Lions-WiFi', 'Paul Mbemba').split(
      '\n',
    );
    const heure = new Date(T0 + QUINZE_MIN);
    const hhmm = `${String(heure.getHours()).padStart(2, '0')}:${String(heure.getMinutes()).padStart(2, '0')}`;
    expect(lignes).toEqual([
      "*KALVOR | Invitation à rejoindre l'équipe*",
      '',
      'Bonjour *Awa <b>"N"</b> ⚽*,',
      '',
      'Votre accès collaborateur à *KALVOR Quorvane* est prêt.',
      '',
      "*1. Rejoignez le Wi-Fi de l'équipe*",
      "Connectez votre appareil à Lions-WiFi. L'appareil maître doit être allumé et le partage local actif.",
      '',
      '*2. Ouvrez votre invitation*',
      'http://10.0.0.2:47820/rejoindre-equipe?invite=042917',
      "Code d'invitation : *042917*",
      `Valable jusqu'à *${hhmm}*, soit 15 minutes après sa génération.`,
      '',
      '*3. Connectez-vous à votre compte*',
      "Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *awa*, votre mot de passe et votre PIN personnel à six chiffres.",
      '',
      'Si votre invitation a expiré, demandez-en une nouvelle à Paul Mbemba.',
    ]);
  });

  it('names the team network when no Wi-Fi name is given', () => {
    expect(messageInvitation('App', invitation(), '  ', 'P').split('\n')[7]).toBe(
      "Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.",
    );
  });
});

describe('stored list', () => {
  it('keeps the 30 newest: the 31st pushes the oldest out', () => {
    let liste: Invitation[] = [];
    for (let i = 1; i <= 31; i++)
      liste = ajouterInvitation(liste, invitation({ code: String(i).padStart(6, '0') }));
    expect(liste).toHaveLength(30);
    expect(liste[0].code).toBe('000031');
    expect(liste[29].code).toBe('000002');
  });

  it.each([
    ['an object', { code: '1' }],
    ['a text', 'abc'],
    ['null', null],
  ])('reads %s stored in place of the list as empty', async (_cas, valeur) => {
    await ecrireMeta(CLE_INVITATIONS, valeur);
    expect(await lireInvitations()).toEqual([]);
  });

  it('drops entries that are not records and keeps unknown members', async () => {
    await ecrireMeta(CLE_INVITATIONS, [invitation({ futur: 1 }), 3, null, 'x']);
    const lue = await lireInvitations();
    expect(lue).toHaveLength(1);
    expect(lue[0].futur).toBe(1);
    expect(ajouterInvitation('pas une liste', invitation())).toHaveLength(1);
  });
});
