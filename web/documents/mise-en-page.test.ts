import { describe, expect, it } from 'vitest';
import {
  alignementParDefaut,
  CLE_MISE_EN_PAGE,
  definirDensite,
  definirSurchargeCellule,
  definirSurchargeColonne,
  ecrireMiseEnPage,
  libelleBoutonAlignement,
  lireMiseEnPage,
  miseEnPageParDefaut,
  nettoyerMiseEnPage,
  nombrePersonnalisations,
  resoudreAlignement,
} from './mise-en-page';
import {
  CLE_ORIENTATIONS,
  ecrireOrientation,
  lireOrientation,
  lirePreferencesOrientation,
  reinitialiserOrientations,
  type Stockage,
} from './preferences-orientation';

function memoire(
  initial: Record<string, string> = {},
): Stockage & { donnees: Record<string, string> } {
  const donnees = { ...initial };
  return {
    donnees,
    getItem: (c) => donnees[c] ?? null,
    setItem: (c, v) => {
      donnees[c] = v;
    },
    removeItem: (c) => {
      delete donnees[c];
    },
  };
}

const casse: Stockage = {
  getItem: () => {
    throw new Error('refusé');
  },
  setItem: () => {
    throw new Error('plein');
  },
  removeItem: () => {
    throw new Error('refusé');
  },
};

describe('default column alignment', () => {
  it.each([
    ['montant_verse', 'montant', 'right'],
    ['buts_saison', 'entier', 'right'],
    ['reste_a_payer', 'calcule', 'right'],
    ['score_calc', 'calcule', 'left'],
    ['frais_transport', 'texte', 'right'],
    ['date_match', 'date', 'center'],
    ['statut', 'statut', 'center'],
    ['code_joueur', 'texte', 'center'],
    ['id_externe', 'texte', 'center'],
    ['idee', 'texte', 'left'],
    ['etat_general', 'select', 'center'],
    ['nom_surnom', 'texte', 'left'],
  ])('%s (%s) is %s', (cle, type, attendu) => {
    expect(alignementParDefaut(cle, type)).toBe(attendu);
  });
});

describe('table layout', () => {
  it('drops unknown values and empty overrides from a stored layout', () => {
    const propre = nettoyerMiseEnPage({
      densiteGlobale: 'large',
      colonnes: { a: { h: 'justify' }, b: { h: 'right', v: 'nowhere', pad: 'confort' } },
      cellules: { 'r::a': { v: 'top' }, 'r::b': 'x', 'r::c': {} },
      autre: 1,
    });
    expect(propre).toEqual({
      densiteGlobale: 'normal',
      colonnes: { b: { h: 'right', pad: 'confort' } },
      cellules: { 'r::a': { v: 'top' } },
    });
  });

  it('reads defaults from unreadable or failing storage and survives a failed write', () => {
    expect(lireMiseEnPage('module1', memoire({ [CLE_MISE_EN_PAGE]: '{pas du json' }))).toEqual(
      miseEnPageParDefaut(),
    );
    expect(lireMiseEnPage('module1', casse)).toEqual(miseEnPageParDefaut());
    const ecrite = ecrireMiseEnPage(
      'module1',
      definirDensite(miseEnPageParDefaut(), 'confort'),
      casse,
    );
    expect(ecrite.densiteGlobale).toBe('confort');
  });

  it('stores per module and counts customisations', () => {
    const s = memoire();
    let mep = definirSurchargeColonne(miseEnPageParDefaut(), 'nom', { h: 'center' });
    mep = definirSurchargeCellule(mep, 'r1', 'nom', { v: 'bottom' });
    mep = definirDensite(mep, 'compact');
    ecrireMiseEnPage('module2', mep, s);
    expect(lireMiseEnPage('module2', s)).toEqual(mep);
    expect(lireMiseEnPage('module1', s)).toEqual(miseEnPageParDefaut());
    expect(nombrePersonnalisations(mep)).toBe(3);
    expect(libelleBoutonAlignement(mep)).toBe('Alignement (3)');
    expect(libelleBoutonAlignement(miseEnPageParDefaut())).toBe('Alignement');
  });

  it('resolves cell, then column, then default; vertical defaults to middle', () => {
    let mep = definirSurchargeColonne(miseEnPageParDefaut(), 'nom', {
      h: 'center',
      pad: 'confort',
    });
    mep = definirSurchargeCellule(mep, 'r1', 'nom', { h: 'right' });
    expect(resoudreAlignement(mep, 'r1', 'nom', 'texte')).toEqual({
      h: 'right',
      v: 'middle',
      pad: 'confort',
    });
    expect(resoudreAlignement(mep, 'r2', 'nom', 'texte')).toEqual({
      h: 'center',
      v: 'middle',
      pad: 'confort',
    });
    expect(resoudreAlignement(mep, 'r2', 'prix', 'texte')).toEqual({
      h: 'right',
      v: 'middle',
      pad: 'normal',
    });
  });
});

describe('remembered orientations', () => {
  it('uses the recommended defaults for missing, invalid or unreadable values', () => {
    expect(lirePreferencesOrientation(memoire())).toEqual({
      fiche: 'portrait',
      liste: 'landscape',
      vierge: 'landscape',
      contrat: 'portrait',
      derniere: 'portrait',
    });
    const s = memoire({
      [CLE_ORIENTATIONS]: JSON.stringify({ fiche: 'landscape', liste: 'large' }),
    });
    expect(lireOrientation('fiche', s)).toBe('landscape');
    expect(lireOrientation('liste', s)).toBe('landscape');
    expect(lireOrientation('vierge', memoire({ [CLE_ORIENTATIONS]: '[' }))).toBe('landscape');
    expect(lireOrientation('liste', casse)).toBe('landscape');
  });

  it('stores a kind and the last one used, and resets', () => {
    const s = memoire();
    expect(ecrireOrientation('liste', 'portrait', s)).toMatchObject({
      liste: 'portrait',
      derniere: 'portrait',
    });
    expect(ecrireOrientation('fiche', 'landscape', s).derniere).toBe('landscape');
    expect(lireOrientation('liste', s)).toBe('portrait');
    expect(reinitialiserOrientations(s).liste).toBe('landscape');
    expect(s.donnees[CLE_ORIENTATIONS]).toBeUndefined();
  });
});
