import { describe, expect, it } from 'vitest';
import { deriverEmpreinte, hmacSha256Hex } from '../../security';
import { etatBandeau } from './bandeau';
import {
  connecterCollaborateur,
  ETAT_REJOINDRE_INITIAL,
  masquerEmpreinte,
  verifierInvitation,
  type SaisieConnexion,
} from './connexion';
import { codeDepuisParametre, detecterModeCollaborateur } from './detection';
import { libelleAppareil } from './libelle-appareil';
import { serveurFactice, type Reponse, type Requete } from './serveur-factice.test-utils';

const deriver = (secret: string, sel: string) => deriverEmpreinte(secret, sel, 2);
const SEL = '00112233445566778899aabbccddeeff';
const NONCE = '5a'.repeat(32);
const DEFI = { '/api/wifi/defi': () => ({ corps: { ok: true, nonce: NONCE } }) };
const SAISIE: SaisieConnexion = {
  identifiant: '  Awa ',
  motDePasse: 'initial1',
  pin: '111111',
  nouveauMotDePasse: 'perso123',
  confirmationMotDePasse: 'perso123',
  nouveauPin: '222222',
  confirmationPin: '222222',
};

function serveur(routes: Record<string, (r: Requete) => Reponse>) {
  return serveurFactice((r) => {
    const route = Object.keys(routes).find((c) => r.chemin.startsWith(c));
    return route ? routes[route](r) : { statut: 404, corps: { ok: false } };
  });
}

describe('libelleAppareil', () => {
  it.each([
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile', 'Téléphone / Tablette Android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'Ordinateur Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Navigateur collaborateur'],
  ])('%s', (agent, libelle) => expect(libelleAppareil(agent)).toBe(libelle));
});

describe('detecterModeCollaborateur', () => {
  const info = {
    corps: {
      mode_principal: true,
      app_nom: 'KALVOR',
      app_version: '2.1.0',
      structure_nom: 'FC',
      revision: 4,
    },
  };
  it.each([
    ['desktop host, plain page', 'http://127.0.0.1:47821/', false, true, info, false],
    ['desktop host, join link', 'http://127.0.0.1:47821/rejoindre-equipe', false, true, info, true],
    ['no marker, no link', 'http://10.0.0.2/', false, false, info, false],
    ['LAN page, principal answers, no path', 'http://10.77.0.1:47820/', true, false, info, true],
    [
      'LAN page, answer not JSON',
      'http://10.77.0.1:47820/',
      true,
      false,
      { texte: '<html>', type: 'text/html' },
      false,
    ],
    [
      'join link, server error',
      'http://10.77.0.1:47820/?invite=123456',
      false,
      false,
      { statut: 500, corps: {} },
      true,
    ],
    [
      'join link, network failure',
      'http://10.77.0.1:47820/rejoindre-equipe',
      false,
      false,
      'reseau',
      true,
    ],
    [
      'marker only, mode_principal false',
      'http://10.77.0.1:47820/',
      true,
      false,
      { corps: { mode_principal: false } },
      false,
    ],
  ] as const)('%s', async (_cas, adresse, metaHote, hote, reponse, attendu) => {
    const s = serveurFactice(() => reponse);
    const r = await detecterModeCollaborateur({ adresse, metaHote, hote }, s.fetchPartage);
    expect(r.collaborateur).toBe(attendu);
  });

  it('keeps only the digits of the invite parameter', async () => {
    expect(codeDepuisParametre(' 12a34b56 ')).toBe('123456');
    const s = serveurFactice(() => ({ corps: { mode_principal: true } }));
    const r = await detecterModeCollaborateur(
      {
        adresse: 'http://10.77.0.1:47820/rejoindre-equipe?invite=9x87654321',
        metaHote: true,
        hote: false,
      },
      s.fetchPartage,
    );
    expect(r.invite).toBe('987654');
  });
});

describe('verifierInvitation', () => {
  it.each([
    [
      '12345',
      { ok: true },
      "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.",
    ],
    ['123456', { ok: false, erreur: 'Code expiré.' }, 'Code expiré.'],
    ['123456', { ok: true, identifiant: 'awa' }, "Code d'invitation refusé par l'appareil maître."],
  ] as const)('code %s answered %j', async (code, corps, message) => {
    const s = serveurFactice(() => ({ corps }));
    expect(await verifierInvitation(code, 'iPhone / iPad', s.fetchPartage)).toEqual({
      ok: false,
      message,
    });
  });

  it('keeps the account and opens the first access', async () => {
    const s = serveurFactice(() => ({
      corps: {
        ok: true,
        identifiant: 'awa',
        nom_complet: 'Awa D.',
        sel_hex: SEL,
        premier_acces: true,
        a_mot_de_passe: true,
      },
    }));
    const r = await verifierInvitation('123456', 'iPhone / iPad', s.fetchPartage);
    expect(r).toMatchObject({
      ok: true,
      etat: {
        identifiant: 'awa',
        nomComplet: 'Awa D.',
        sel: SEL,
        premierAcces: true,
        codeInvite: '123456',
      },
      information:
        'Invitation validée pour Awa D.. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.',
    });
    expect(s.requetes[0].corps).toEqual({ code: '123456', device_label: 'iPhone / iPad' });
    const reseau = serveurFactice(() => 'reseau');
    expect(await verifierInvitation('123456', 'x', reseau.fetchPartage)).toEqual({
      ok: false,
      message: "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.",
    });
  });
});

describe('connecterCollaborateur', () => {
  const premierAcces = {
    ...ETAT_REJOINDRE_INITIAL,
    identifiant: 'awa',
    sel: SEL,
    premierAcces: true,
    codeInvite: '123456',
  };
  it.each([
    ['empty identifier', { identifiant: '  ' }, 'Saisissez votre identifiant collaborateur.'],
    ['short PIN', { pin: '12345' }, 'Saisissez votre code PIN à 6 chiffres.'],
    ['no password', { motDePasse: '' }, 'Saisissez votre mot de passe.'],
    [
      'short new password',
      { nouveauMotDePasse: 'abc', confirmationMotDePasse: 'abc' },
      'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.',
    ],
    [
      'password confirmation',
      { confirmationMotDePasse: 'autre123' },
      'La confirmation du nouveau mot de passe ne correspond pas.',
    ],
    [
      'same password',
      { nouveauMotDePasse: 'initial1', confirmationMotDePasse: 'initial1' },
      'Choisissez un mot de passe différent du mot de passe initial.',
    ],
    [
      'new PIN not six digits',
      { nouveauPin: '22', confirmationPin: '22' },
      'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.',
    ],
    [
      'PIN confirmation',
      { confirmationPin: '333333' },
      'La confirmation du nouveau PIN ne correspond pas.',
    ],
    [
      'new PIN equal to the initial one',
      { nouveauPin: '111111', confirmationPin: '111111' },
      'Choisissez un PIN personnel différent du PIN initial.',
    ],
  ] as const)('%s is refused before anything is sent', async (_cas, changement, message) => {
    const s = serveur({});
    const r = await connecterCollaborateur({ ...SAISIE, ...changement }, premierAcces, 'x', {
      fetchPartage: s.fetchPartage,
      deriver,
    });
    expect(r).toMatchObject({ ok: false, message });
    expect(s.requetes).toEqual([]);
  });

  it('a first access through direct sign-in: the first press fetches the salt, the second personalises', async () => {
    let token = '';
    const s = serveur({
      '/api/wifi/salt': () => ({
        corps: { ok: true, sel_hex: SEL, a_mot_de_passe: true, premier_acces: true },
      }),
      ...DEFI,
      '/api/wifi/login': () => ({
        corps: { ok: true, token: 'f'.repeat(64), compte: { identifiant: 'awa' }, structure: {} },
      }),
    });
    const outils = {
      fetchPartage: s.fetchPartage,
      deriver,
      nouveauSel: () => 'ff'.repeat(16),
      memoriserToken: (t: string) => (token = t),
    };
    const vide = {
      ...SAISIE,
      nouveauMotDePasse: '',
      confirmationMotDePasse: '',
      nouveauPin: '',
      confirmationPin: '',
    };
    const un = await connecterCollaborateur(vide, ETAT_REJOINDRE_INITIAL, 'Ordinateur Mac', outils);
    expect(un).toMatchObject({
      ok: false,
      message: expect.stringContaining('Premier accès détecté') as unknown,
      etat: { premierAcces: true, sel: SEL },
    });
    expect(s.requetes.map((r) => r.chemin)).toEqual(['/api/wifi/salt?identifiant=awa']);

    const deux = await connecterCollaborateur(SAISIE, un.etat, 'Ordinateur Mac', outils);
    expect(deux.ok).toBe(true);
    expect(token).toBe('f'.repeat(64));
    expect(s.requetes.map((r) => r.chemin).slice(1)).toEqual(['/api/wifi/defi', '/api/wifi/login']);
    expect(s.requetes[1].corps).toEqual({ identifiant: 'awa' });
    const corps = s.requetes[2].corps!;
    const pin = await deriver('111111', SEL);
    const mdp = await deriver('initial1', SEL);
    const nouveauPin = await deriver('222222', 'ff'.repeat(16));
    const nouveauMdp = await deriver('perso123', 'ff'.repeat(16));
    expect(corps).toEqual({
      identifiant: 'awa',
      defi: NONCE,
      pin_preuve_hex: await hmacSha256Hex(pin, NONCE),
      mot_de_passe_preuve_hex: await hmacSha256Hex(mdp, NONCE),
      code_invite: '',
      nouveau_sel_hex: 'ff'.repeat(16),
      nouveau_pin_hash_masque_hex: await masquerEmpreinte(
        nouveauPin,
        pin + mdp,
        'nouveau_pin_hash_hex',
        NONCE,
      ),
      nouveau_mdp_hash_masque_hex: await masquerEmpreinte(
        nouveauMdp,
        pin + mdp,
        'nouveau_mdp_hash_hex',
        NONCE,
      ),
      device_label: 'Ordinateur Mac',
    });
    // No hash travels as it is: neither the old ones nor the new ones.
    for (const empreinte of [pin, mdp, nouveauPin, nouveauMdp]) {
      expect(JSON.stringify(corps)).not.toContain(empreinte);
    }
    // The server, knowing the old hashes, takes the mask off.
    expect(
      await masquerEmpreinte(
        corps.nouveau_pin_hash_masque_hex as string,
        pin + mdp,
        'nouveau_pin_hash_hex',
        NONCE,
      ),
    ).toBe(nouveauPin);
    expect(JSON.stringify(corps)).not.toMatch(/111111|222222|perso123|initial1/);
  });

  it.each([
    [
      'refused',
      { corps: { ok: false, erreur: 'Identifiants invalides.' } },
      'Identifiants invalides.',
    ],
    [
      'no account',
      { corps: { ok: true, token: 'f'.repeat(64) } },
      "Connexion refusée par l'appareil maître.",
    ],
    [
      'not JSON',
      { texte: 'proxy', type: 'text/html' },
      "Erreur de communication avec l'appareil maître sur le Wi-Fi local.",
    ],
  ] as const)('a sign-in answer %s', async (_cas, reponse, message) => {
    const s = serveur({ ...DEFI, '/api/wifi/login': () => reponse });
    const etat = { ...ETAT_REJOINDRE_INITIAL, sel: SEL, aMotDePasse: false };
    const r = await connecterCollaborateur({ ...SAISIE, motDePasse: '' }, etat, 'x', {
      fetchPartage: s.fetchPartage,
      deriver,
    });
    expect(r).toMatchObject({ ok: false, message });
    expect(s.requetes[1].corps).toMatchObject({
      mot_de_passe_preuve_hex: '',
      nouveau_sel_hex: '',
      nouveau_pin_hash_masque_hex: '',
    });
  });
});

describe('the sign-in challenge', () => {
  it('a refused challenge is shown and no sign-in is sent', async () => {
    const s = serveur({
      '/api/wifi/defi': () => ({
        statut: 403,
        corps: { ok: false, erreur: 'Ce compte collaborateur a été révoqué par le Propriétaire.' },
      }),
    });
    const etat = { ...ETAT_REJOINDRE_INITIAL, sel: SEL, aMotDePasse: false };
    const r = await connecterCollaborateur({ ...SAISIE, motDePasse: '' }, etat, 'x', {
      fetchPartage: s.fetchPartage,
      deriver,
    });
    expect(r).toMatchObject({
      ok: false,
      message: 'Ce compte collaborateur a été révoqué par le Propriétaire.',
    });
    expect(s.requetes.map((q) => q.chemin)).toEqual(['/api/wifi/defi']);
  });

  it('proves the PIN with an HMAC over the nonce: the hash itself is never sent', async () => {
    const s = serveur({
      ...DEFI,
      '/api/wifi/login': () => ({ corps: { ok: true, token: 'f'.repeat(64), compte: {} } }),
    });
    const etat = { ...ETAT_REJOINDRE_INITIAL, sel: SEL, aMotDePasse: false };
    const r = await connecterCollaborateur({ ...SAISIE, motDePasse: '' }, etat, 'x', {
      fetchPartage: s.fetchPartage,
      deriver,
    });
    expect(r.ok).toBe(true);
    const pin = await deriver('111111', SEL);
    expect(s.requetes[1].corps).toMatchObject({
      defi: NONCE,
      pin_preuve_hex: await hmacSha256Hex(pin, NONCE),
    });
    expect(JSON.stringify(s.requetes)).not.toContain(pin);
  });
});

describe('etatBandeau', () => {
  const compte = { nom_complet: 'Awa D.', role: 'operateur' };
  it.each([
    [true, 0, '#1D3F91', 'Connecté au Wi-Fi équipe · Awa D. (Opérateur)', null],
    [
      false,
      3,
      '#B45309',
      'Hors ligne (brouillons locaux actifs) · Awa D. (Opérateur)',
      '· 3 opération(s) en attente',
    ],
  ])('online %s with %i drafts', (enLigne, brouillons, fond, statut, compteur) => {
    expect(etatBandeau({ enLigne, compte, brouillons })).toEqual({ fond, statut, compteur });
  });
});
