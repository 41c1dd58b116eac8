import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from './base';
import { lireStructure } from './reglages';
import { cleImageStructure, ecrireStructure, lireStructureStockee } from './structure-stockage';

const LOGO = `data:image/png;base64,${'A'.repeat(5000)}`;
const SIGNATURE = 'data:image/png;base64,iVBORw0KGgo=';
const CACHET = 'data:image/jpeg;base64,/9j/4AAQ';
const IDENTITE = {
  nomOrganisme: 'AS Plateau',
  logoDataUrl: LOGO,
  signatureDataUrl: SIGNATURE,
  cachetDataUrl: CACHET,
  apposerSignature: true,
};

beforeEach(async () => {
  await db.parametres.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** Keys written to `parametres` while `action` runs. */
async function clesEcrites(action: () => Promise<unknown>): Promise<string[]> {
  const ecrites: string[] = [];
  const put = db.parametres.put.bind(db.parametres);
  vi.spyOn(db.parametres, 'put').mockImplementation((entree, cle) => {
    ecrites.push(entree.cle);
    return put(entree, cle);
  });
  await action();
  vi.restoreAllMocks();
  return ecrites;
}

describe("stockage de l'identité", () => {
  it('reads back the identity whole while its row holds no picture', async () => {
    await ecrireStructure(IDENTITE);
    expect(await lireStructureStockee()).toEqual(IDENTITE);
    expect(await lireStructure()).toMatchObject(IDENTITE);
    const ligne = JSON.stringify((await db.parametres.get('structure'))?.valeur);
    expect(ligne).not.toContain('data:image');
    expect((await db.parametres.get(cleImageStructure('logoDataUrl')))?.valeur).toBe(LOGO);
  });

  it('writes a picture again only when it changed', async () => {
    expect(await clesEcrites(() => ecrireStructure(IDENTITE))).toEqual([
      cleImageStructure('logoDataUrl'),
      cleImageStructure('signatureDataUrl'),
      cleImageStructure('cachetDataUrl'),
      'structure',
    ]);
    const renommee = { ...IDENTITE, nomOrganisme: 'FC Moungali' };
    expect(await clesEcrites(() => ecrireStructure(renommee))).toEqual(['structure']);
    expect(await lireStructureStockee()).toEqual(renommee);

    const autreLogo = { ...renommee, logoDataUrl: `${LOGO}B` };
    expect(await clesEcrites(() => ecrireStructure(autreLogo))).toEqual([
      cleImageStructure('logoDataUrl'),
      'structure',
    ]);
    expect(await lireStructureStockee()).toEqual(autreLogo);
  });

  it('rewrites a picture whose row another page replaced since', async () => {
    await ecrireStructure(IDENTITE);
    // Another page stored another logo under a version this page never saw.
    const ligne = (await db.parametres.get('structure'))!.valeur as Record<string, unknown>;
    const versions = ligne.versions_images as Record<string, string>;
    await db.parametres.put({
      cle: 'structure',
      valeur: { ...ligne, versions_images: { ...versions, logoDataUrl: 'ailleurs' } },
    });
    await db.parametres.put({ cle: cleImageStructure('logoDataUrl'), valeur: SIGNATURE });
    expect(await clesEcrites(() => ecrireStructure(IDENTITE))).toContain(
      cleImageStructure('logoDataUrl'),
    );
    expect(await lireStructureStockee()).toEqual(IDENTITE);
  });

  it('drops the row of a picture taken away', async () => {
    await ecrireStructure(IDENTITE);
    const sansCachet = { ...IDENTITE, cachetDataUrl: '' };
    await ecrireStructure(sansCachet);
    expect(await lireStructureStockee()).toEqual(sansCachet);
    expect(await db.parametres.get(cleImageStructure('cachetDataUrl'))).toBeUndefined();
    await ecrireStructure({ nomOrganisme: 'Sans images' });
    expect((await db.parametres.toArray()).map((e) => e.cle)).toEqual(['structure']);
  });

  it('reads a row written with its pictures inline, and moves them out on the next save', async () => {
    await db.parametres.put({ cle: 'structure', valeur: IDENTITE });
    expect(await lireStructureStockee()).toEqual(IDENTITE);
    await ecrireStructure(IDENTITE);
    expect(await lireStructureStockee()).toEqual(IDENTITE);
    expect(JSON.stringify((await db.parametres.get('structure'))?.valeur)).not.toContain(LOGO);
  });
});
