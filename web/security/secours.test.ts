import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BaseKalvor, CLE_SECOURS_PROPRIETAIRE, type Compte } from '../core';
import { STRUCTURE_DEFAUT } from '../types';
import { deriverEmpreinte } from './crypto';
import {
  delaiApresEchecs,
  DELAI_MAX_MS,
  DELAI_PREMIER_MS,
  GardeEssais,
  texteAttente,
} from './essais-deverrouillage';
import { creerProprietaire } from './proprietaire';
import {
  changerPinProprietaire,
  normaliserCodeSecours,
  reinitialiserPinParSecours,
  renouvelerSecours,
} from './secours';

const deriver = vi.fn((secret: string, sel: string) => deriverEmpreinte(secret, sel, 1000));

let base: BaseKalvor;
let maintenant: number;
let essais: GardeEssais;

beforeEach(() => {
  base = new BaseKalvor(`test-secours-${Math.random()}`);
  maintenant = Date.parse('2027-01-04T17:00:00Z');
  essais = new GardeEssais(base, () => maintenant);
  deriver.mockClear();
});

afterEach(async () => {
  base.close();
  await base.delete();
});

async function proprietaire(): Promise<{ compte: Compte; code: string }> {
  const { compte, codeSecours } = await creerProprietaire(
    'Chef',
    '123456',
    { ...STRUCTURE_DEFAUT, nomOrganisme: 'AS Moungali' },
    base,
    deriver,
  );
  return { compte, code: codeSecours };
}

const stocke = async (id: string) => (await base.comptes.get(id))!;
const actions = async () =>
  (await base.journal.orderBy('horodatage').toArray()).map((e) => e.action);

describe('délai après des essais erronés', () => {
  it.each([
    [0, 0],
    [4, 0],
    [5, DELAI_PREMIER_MS],
    [6, 2 * DELAI_PREMIER_MS],
    [8, 8 * DELAI_PREMIER_MS],
    [40, DELAI_MAX_MS],
  ])('%i échecs → %i ms', (echecs, ms) => {
    expect(delaiApresEchecs(echecs)).toBe(ms);
  });

  it('says the wait in minutes and seconds', () => {
    expect(texteAttente(45_000)).toBe('45 s');
    expect(texteAttente(125_000)).toBe('2 min 05 s');
  });
});

describe('code de secours', () => {
  it('keeps only a salted hash of the code and reads it back however it is typed', async () => {
    const { compte, code } = await proprietaire();
    const garde = (await base.meta.get(CLE_SECOURS_PROPRIETAIRE))!.valeur as Record<string, string>;
    expect(JSON.stringify(garde)).not.toContain(code.replace(/-/g, ''));
    expect(garde).toMatchObject({ compte_id: compte.id });
    expect(normaliserCodeSecours(code.toLowerCase().replace(/-/g, ' '))).toBe(
      code.replace(/-/g, ''),
    );
    expect(normaliserCodeSecours('ABCD-EFGH')).toBeNull();
    expect(normaliserCodeSecours('ABCD-EFGH-JKMN-PQRU')).toBeNull();
  });

  it('sets a new PIN with the code, spends the code and gives a new one, journalled', async () => {
    const { compte, code } = await proprietaire();
    const refus = await reinitialiserPinParSecours([compte], code, '654321', '654312', {
      base,
      deriver,
      essais,
    });
    expect(refus).toEqual({
      ok: false,
      message: 'Les deux saisies du nouveau code PIN ne correspondent pas.',
    });
    const r = await reinitialiserPinParSecours([compte], code, '654321', '654321', {
      base,
      deriver,
      essais,
    });
    expect(r.ok).toBe(true);
    const apres = await stocke(compte.id);
    expect(apres.pin_hash_hex).toBe(await deriver('654321', apres.sel_hex));
    expect(r.ok && r.codeSecours).toMatch(/^[0-9A-Z]{4}(-[0-9A-Z]{4}){3}$/);
    expect(r.ok && r.codeSecours).not.toBe(code);
    const encore = await reinitialiserPinParSecours([apres], code, '111111', '111111', {
      base,
      deriver,
      essais,
    });
    expect(encore).toEqual({ ok: false, message: 'Code de secours incorrect.' });
    expect((await stocke(compte.id)).pin_hash_hex).toBe(apres.pin_hash_hex);
    expect(await actions()).toEqual(['INITIALISATION', 'REINITIALISATION_PIN']);
  });

  it('slows a thousand guesses down to five derivations, and lets the right code in once the wait is over', async () => {
    const { compte, code } = await proprietaire();
    deriver.mockClear();
    const messages = new Set<string>();
    for (let i = 0; i < 1000; i += 1) {
      const r = await reinitialiserPinParSecours(
        [compte],
        'AAAA-AAAA-AAAA-AAAA',
        '222222',
        '222222',
        {
          base,
          deriver,
          essais,
        },
      );
      if (!r.ok) messages.add(r.message.split(' Nouvel')[0]);
    }
    expect(deriver).toHaveBeenCalledTimes(5);
    expect([...messages]).toEqual([
      'Code de secours incorrect.',
      "Code de secours incorrect. Trop d'essais erronés.",
      "Trop d'essais erronés.",
    ]);
    expect((await stocke(compte.id)).pin_hash_hex).toBe(compte.pin_hash_hex);
    maintenant += DELAI_PREMIER_MS;
    const r = await reinitialiserPinParSecours([compte], code, '222222', '222222', {
      base,
      deriver,
      essais,
    });
    expect(r.ok).toBe(true);
    expect(await essais.attenteMs()).toBe(0);
  });
});

describe('changement du code PIN', () => {
  it('changes nothing on a wrong current PIN and journals the change made with the right one', async () => {
    const { compte } = await proprietaire();
    const faux = await changerPinProprietaire(compte, '000000', '777777', '777777', {
      base,
      deriver,
      essais,
    });
    expect(faux).toEqual({
      ok: false,
      message: 'Code PIN actuel incorrect : rien n’a été modifié.',
    });
    expect((await stocke(compte.id)).pin_hash_hex).toBe(compte.pin_hash_hex);
    const r = await changerPinProprietaire(compte, '123456', '777777', '777777', {
      base,
      deriver,
      essais,
    });
    expect(r.ok).toBe(true);
    const apres = await stocke(compte.id);
    expect(apres.sel_hex).not.toBe(compte.sel_hex);
    expect(apres.pin_hash_hex).toBe(await deriver('777777', apres.sel_hex));
    const renouvele = await renouvelerSecours(apres, '123456', { base, deriver, essais });
    expect(renouvele.ok).toBe(false);
    expect((await renouvelerSecours(apres, '777777', { base, deriver, essais })).ok).toBe(true);
    expect(await actions()).toEqual(['INITIALISATION', 'CHANGEMENT_PIN', 'NOUVEAU_CODE_SECOURS']);
  });
});
