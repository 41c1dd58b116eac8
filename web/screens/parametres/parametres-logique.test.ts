import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { lireJournal, lireParametre } from '../../core';
import { viderBaseEssai } from '../../core/base-essai.fixture';
import { STRUCTURE_DEFAUT } from '../../types';
import {
  changerPays,
  enregistrerIdentite,
  identiteDepuisStockage,
  libelleReglage,
  MESSAGE_IDENTITE_ENREGISTREE,
  MESSAGE_NOM_OBLIGATOIRE,
  memeIdentite,
  paysIdentite,
  retourAuManuscrit,
} from './identite-parametres';
import {
  avecImage,
  dimensionsReduites,
  encodageSortie,
  MESSAGE_IMAGE_ILLISIBLE,
  preparerImage,
  typeSelonOctets,
  typeImageDataUrl,
} from './images-parametres';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

beforeEach(async () => {
  await viderBaseEssai();
});

describe('identity', () => {
  it.each([['un texte'], [42], [[1, 2]], [null], [undefined], [true]])(
    'reads a stored %j that is not an object as the defaults',
    (stockee) => {
      expect(identiteDepuisStockage(stockee)).toEqual({ ...STRUCTURE_DEFAUT, niveaux: [] });
    },
  );

  it('rewrites currency and right-hand header on a country switch (Congo → RDC gives CDF)', () => {
    const congo = identiteDepuisStockage({ nomOrganisme: 'AS Plateau' });
    const rdc = changerPays(congo, 'CD');
    expect(rdc).toMatchObject({
      nomOrganisme: 'AS Plateau',
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    });
    expect(changerPays(rdc, 'SN')).toMatchObject({
      devise: 'FCFA',
      mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)',
    });
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['a copy', {}, true],
    ['a copy with its levels copied', { niveaux: [...STRUCTURE_DEFAUT.niveaux] }, true],
    ['other levels', { niveaux: ['U17'] }, false],
    ['a typed name', { nomOrganisme: 'AS Plateau' }, false],
    ['a member only one has', { membreInconnu: '' }, false],
  ])('tells an identity from %s', (_, changement, meme) => {
    const copie = { ...STRUCTURE_DEFAUT, ...changement } as typeof STRUCTURE_DEFAUT;
    expect(memeIdentite(STRUCTURE_DEFAUT, copie)).toBe(meme);
    expect(memeIdentite(copie, STRUCTURE_DEFAUT)).toBe(meme);
  });

  it('shows the Republic of Congo for an unknown stored country', () => {
    const s = identiteDepuisStockage({ paysCode: 'ZZ' });
    expect(paysIdentite(s).nom).toBe('République du Congo');
  });

  it('stores the identity and journals MAJ_PARAMETRES', async () => {
    const s = { ...identiteDepuisStockage({}), nomOrganisme: 'FC Moungali' };
    const r = await enregistrerIdentite(s, undefined, { utilisateur: 'chef' });
    expect(r).toEqual({ ok: true, message: MESSAGE_IDENTITE_ENREGISTREE });
    expect(await lireParametre('structure', null)).toEqual(s);
    expect((await lireJournal()).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual(
      [['chef', 'MAJ_PARAMETRES', 'structure', 'FC Moungali']],
    );
  });

  it.each([[''], ['   '], ['\t\n']])(
    'stores nothing and asks for the name when it is %j',
    async (nom) => {
      const avant = { ...identiteDepuisStockage({}), nomOrganisme: 'FC Moungali' };
      await enregistrerIdentite(avant);
      const r = await enregistrerIdentite({ ...avant, nomOrganisme: nom });
      expect(r).toEqual({ ok: false, message: MESSAGE_NOM_OBLIGATOIRE });
      expect(await lireParametre('structure', null)).toEqual(avant);
      expect((await lireJournal()).map((e) => e.details)).toEqual(['FC Moungali']);
    },
  );

  it('keeps the pictures but stops placing them on "Retour au manuscrit"', () => {
    const s = {
      ...identiteDepuisStockage({}),
      signatureDataUrl: PNG,
      apposerSignature: true,
      apposerCachet: true,
    };
    expect(retourAuManuscrit(s)).toMatchObject({
      signatureDataUrl: PNG,
      apposerSignature: false,
      apposerCachet: false,
    });
  });

  it('labels slider values in dp on phones and px elsewhere', () => {
    expect(libelleReglage(44, true)).toBe('44 dp');
    expect(libelleReglage(44, false)).toBe('44 px');
  });
});

describe('pictures', () => {
  it.each([
    [PNG, 'image/png'],
    ['data:image/jpeg;base64,/9j/4AAQ', 'image/jpeg'],
    ['data:image/webp;base64,UklGRg==', 'image/webp'],
    ['data:text/html;base64,PGgxPg==', null],
    ['data:image/svg+xml;base64,PHN2Zz4=', null],
    ['javascript:alert(1)', null],
    ['data:image/png;base64,<script>', null],
    [42, null],
  ])('reads the type of %s as %s', (dataUrl, attendu) => {
    expect(typeImageDataUrl(dataUrl)).toBe(attendu);
  });

  it('refuses to store a data URL that is not a picture', () => {
    const s = identiteDepuisStockage({});
    expect(avecImage(s, 'logoDataUrl', 'afficherLogo', 'data:text/html;base64,PGgxPg==')).toBe(
      null,
    );
    expect(avecImage(s, 'cachetDataUrl', 'apposerCachet', PNG)).toMatchObject({
      cachetDataUrl: PNG,
      apposerCachet: true,
    });
  });

  it.each([
    [4000, 3000, { largeur: 1200, hauteur: 900, reduite: true }],
    [3000, 4000, { largeur: 900, hauteur: 1200, reduite: true }],
    [1200, 40, { largeur: 1200, hauteur: 40, reduite: false }],
    [9000, 3, { largeur: 1200, hauteur: 1, reduite: true }],
  ])('scales %i × %i to its longest side of 1 200 px at most', (l, h, attendu) => {
    expect(dimensionsReduites(l, h)).toEqual(attendu);
  });

  it('keeps PNG as PNG, re-encodes JPEG at 0.9 and turns WebP into PNG', () => {
    expect(encodageSortie('image/png')).toEqual({ type: 'image/png' });
    expect(encodageSortie('image/jpeg')).toEqual({ type: 'image/jpeg', qualite: 0.9 });
    expect(encodageSortie('image/webp')).toEqual({ type: 'image/png' });
  });

  it.each([
    ['PNG', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13], 'image/png'],
    ['JPEG', [0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46], 'image/jpeg'],
    [
      'WebP',
      [...'RIFF']
        .map((c) => c.charCodeAt(0))
        .concat(
          [9, 9, 0, 0],
          [...'WEBP'].map((c) => c.charCodeAt(0)),
        ),
      'image/webp',
    ],
    ['GIF', [...'GIF89a'].map((c) => c.charCodeAt(0)), null],
    ['PNG cut short', [0x89, 0x50, 0x4e, 0x47], null],
    ['empty', [], null],
  ])('types a %s file by its bytes, whatever its declared type', async (_, octets, attendu) => {
    const fichier = new Blob([new Uint8Array(octets)], { type: 'image/jpeg' });
    expect(await typeSelonOctets(fichier)).toBe(attendu);
  });

  it('stores a small picture as chosen, under the type its bytes show', async () => {
    vi.stubGlobal('createImageBitmap', () =>
      Promise.resolve({ width: 40, height: 20, close: () => undefined }),
    );
    try {
      const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
      // A PNG named .jpg, and one from a phone picker that gives no type.
      for (const type of ['image/jpeg', '']) {
        const r = await preparerImage(new Blob([png], { type }));
        expect(r).toEqual({
          ok: true,
          dataUrl: `data:image/png;base64,${Buffer.from(png).toString('base64')}`,
        });
      }
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('gives the French message for a file that is not a readable picture', async () => {
    vi.stubGlobal('createImageBitmap', () =>
      Promise.reject(new DOMException('bad', 'InvalidStateError')),
    );
    try {
      for (const fichier of [
        new Blob(['pas une image'], { type: 'image/png' }),
        new Blob(['<h1>'], { type: 'text/html' }),
      ]) {
        expect(await preparerImage(fichier)).toEqual({
          ok: false,
          message: MESSAGE_IMAGE_ILLISIBLE,
        });
      }
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
