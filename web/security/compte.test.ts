import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { BaseKalvor } from '../core';
import {
  BROUILLON_DEFAUT,
  lireBrouillon,
  structureDepuisAssistant,
  verifierAssistant,
} from './assistant';
import {
  comptesSelectionnables,
  decisionDemarrage,
  MOTIF_PIN_DEMARRAGE,
  nettoyerPin,
  verifierPin,
  type CompteSession,
} from './compte';
import { deriverEmpreinte } from './crypto';
import { creerProprietaire } from './proprietaire';

const ITERATIONS_TEST = 1000;
const deriverRapide = (secret: string, sel: string) =>
  deriverEmpreinte(secret, sel, ITERATIONS_TEST);

function compte(id: string, identifiant: string, role: string, actif = true): CompteSession {
  return {
    id,
    identifiant,
    nom_complet: identifiant.toUpperCase(),
    role,
    actif,
    sel_hex: '00'.repeat(16),
    pin_hash_hex: '',
  };
}

describe('champ PIN', () => {
  it.each([
    ['12a456', '12456'],
    ['1234567', '123456'],
    [' 12 34 ', '1234'],
    ['abcdef', ''],
  ])('keeps only digits of %j', (saisie, attendu) => {
    expect(nettoyerPin(saisie)).toBe(attendu);
  });
});

describe('comptes au démarrage', () => {
  const proprio = compte('p', 'Proprietaire', 'proprietaire');
  const zoe = compte('z', 'zoe', 'operateur');
  const alain = compte('a', 'alain', 'lecteur');
  const revoque = compte('r', 'bruno', 'gestionnaire', false);

  it('lists active accounts, owner first, then by identifier', () => {
    expect(comptesSelectionnables([zoe, revoque, alain, proprio]).map((c) => c.id)).toEqual([
      'p',
      'a',
      'z',
    ]);
  });

  it.each([
    [[], null, 'creation'],
    [[proprio, zoe], 'z', 'ouvert'],
    [[proprio, revoque], 'r', 'verrouille'],
    [[proprio], 'inconnu', 'verrouille'],
  ] as const)('decides the first screen (%#)', (comptes, uid, etat) => {
    const d = decisionDemarrage(comptes as readonly CompteSession[], uid);
    expect(d.etat).toBe(etat);
    if (d.etat === 'verrouille') {
      expect(d.compte.id).toBe('p');
      expect(d.motif).toBe(MOTIF_PIN_DEMARRAGE);
    }
  });
});

describe('vérification du PIN', () => {
  it('checks in order and answers each refusal with its own text', async () => {
    const sel = '0f'.repeat(16);
    const proprio = {
      ...compte('p', 'Capitaine', 'proprietaire'),
      sel_hex: sel,
      pin_hash_hex: await deriverRapide('246810', sel),
    };
    const revoque = {
      ...compte('r', 'bruno', 'operateur', false),
      sel_hex: sel,
      pin_hash_hex: await deriverRapide('111111', sel),
    };
    const comptes = [proprio, revoque];
    const cas: [string, string, string | null, boolean][] = [
      ['  ', '246810', 'Sélectionnez ou saisissez votre identifiant.', false],
      ['capitaine', '24681', 'Saisissez votre code PIN personnel à 6 chiffres.', false],
      ['inconnu', '246810', 'Identifiant introuvable sur cet appareil.', false],
      ['BRUNO', '111111', 'Ce compte a été révoqué par le Propriétaire.', false],
      ['capitaine', '000000', 'Code PIN incorrect. Veuillez réessayer.', true],
      [' CAPITAINE ', '246810', null, false],
    ];
    for (const [identifiant, pin, message, pinErrone] of cas) {
      const r = await verifierPin(comptes, identifiant, pin, deriverRapide);
      if (message === null) {
        expect(r).toEqual({ ok: true, compte: proprio });
      } else {
        expect(r).toEqual({ ok: false, message, pinErrone });
      }
    }
  });
});

describe('assistant propriétaire', () => {
  it('ignores a malformed draft and keeps members of the right type', () => {
    expect(lireBrouillon('{pas du json')).toEqual(BROUILLON_DEFAUT);
    expect(lireBrouillon('[1,2]')).toEqual(BROUILLON_DEFAUT);
    const b = lireBrouillon(
      JSON.stringify({ etape: 2, nomOrganisme: 'AS Quartier', villeSignature: 7, pin: '123456' }),
    );
    expect(b).toEqual({ ...BROUILLON_DEFAUT, etape: 2, nomOrganisme: 'AS Quartier' });
    expect(b).not.toHaveProperty('pin');
  });

  it.each([
    [
      '  ',
      '123456',
      '123456',
      { champ: 'identifiant', message: "L'identifiant Propriétaire est obligatoire." },
    ],
    [
      'chef',
      '12345',
      '12345',
      { champ: 'pin', message: 'Le code PIN doit comporter exactement 6 chiffres.' },
    ],
    [
      'chef',
      '123456',
      '123465',
      { champ: 'confirmationPin', message: 'Les deux saisies du code PIN ne correspondent pas.' },
    ],
    ['chef', '123456', '123456', null],
  ])('refuses %j / %j / %j', (identifiant, pin, confirmation, refus) => {
    expect(verifierAssistant(identifiant, pin, confirmation)).toEqual(refus);
  });

  it('builds the identity from the defaults and from a chosen country', () => {
    const defaut = structureDepuisAssistant({ ...BROUILLON_DEFAUT, signataireFonction: '  ' });
    expect(defaut).toMatchObject({
      nomOrganisme: 'Mon Entreprise',
      paysCode: 'CG',
      devise: 'FCFA',
      mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
      villeSignature: 'Brazzaville',
      signataireFonction: 'Le Responsable',
    });
    const rdc = structureDepuisAssistant({ ...BROUILLON_DEFAUT, paysCode: 'CD' });
    expect(rdc.mentionsDroite).toBe('République démocratique du Congo\nDevise : CDF (CDF)');
    expect(structureDepuisAssistant({ ...BROUILLON_DEFAUT, paysCode: 'ZZ' }).paysCode).toBe('CG');
  });

  it('creates the owner with its salt, identity and journal entry in the store', async () => {
    const base = new BaseKalvor(`test-proprio-${Math.random()}`);
    const structure = structureDepuisAssistant(BROUILLON_DEFAUT);
    const { compte: a, codeSecours } = await creerProprietaire(
      '  Chef ',
      '123456',
      structure,
      base,
      deriverRapide,
    );
    const { compte: b } = await creerProprietaire(
      'autre',
      '123456',
      structure,
      base,
      deriverRapide,
    );
    expect(codeSecours).toMatch(/^([0-9A-HJKMNP-TV-Z]{4}-){3}[0-9A-HJKMNP-TV-Z]{4}$/);
    expect(a).toMatchObject({
      identifiant: 'Chef',
      nom_complet: 'Chef',
      role: 'proprietaire',
      actif: true,
    });
    expect(a.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(a.pin_hash_hex).toBe(await deriverRapide('123456', a.sel_hex));
    expect(a.pin_hash_hex).not.toBe(b.pin_hash_hex);
    expect((await base.parametres.get('structure'))?.valeur).toEqual(structure);
    const premier = await base.journal.orderBy('horodatage').first();
    expect(premier).toMatchObject({
      utilisateur: 'Chef',
      action: 'INITIALISATION',
      cible: 'appareil_maitre',
      details: 'Mon Entreprise',
    });
    base.close();
  });
});
