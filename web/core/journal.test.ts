import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from './base';
import { enregistrerFiche, supprimerFiches } from './fiches';
import { empreinteSha256Synchrone } from './identifiants';
import { horodatageSuivant, verifierChaine } from './journal-chaine';
import { ajouterJournal, lireJournal } from './journal-stockage';

const verifierJournal = async () => verifierChaine(await lireJournal());

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function troisEntrees(): Promise<void> {
  await ajouterJournal('proprietaire', 'INITIALISATION', 'appareil_maitre', 'AS Plateau');
  await ajouterJournal('proprietaire', 'MAJ_PARAMETRES', 'structure', 'AS Plateau');
  await ajouterJournal('gestion1', 'AJOUT_COLLABORATEUR', 'op1', 'operateur');
}

describe('journal', () => {
  it('chains the first entry to 64 zeros', async () => {
    const e = await ajouterJournal(
      'proprietaire',
      'INITIALISATION',
      'appareil_maitre',
      'AS Plateau',
    );
    expect(e.hash_precedent).toBe('0'.repeat(64));
    expect(e.version_chaine).toBe(2);
    expect(e.hash_courant).toBe(
      empreinteSha256Synchrone(
        `v2|64:${'0'.repeat(64)}|24:${e.horodatage}|12:proprietaire|14:INITIALISATION|15:appareil_maitre|10:AS Plateau`,
      ),
    );
    expect(await verifierJournal()).toEqual({ intact: true, total: 1 });
  });

  it('still verifies an entry written with fields joined by "|"', () => {
    const contenu = {
      horodatage: '2026-12-01T10:00:00.000Z',
      utilisateur: 'proprietaire',
      action: 'INITIALISATION',
      cible: 'appareil_maitre',
      details: 'AS Plateau',
      hash_precedent: '0'.repeat(64),
    };
    const ancienne = {
      ...contenu,
      hash_courant: empreinteSha256Synchrone(
        `${'0'.repeat(64)}|2026-12-01T10:00:00.000Z|proprietaire|INITIALISATION|appareil_maitre|AS Plateau`,
      ),
    };
    expect(verifierChaine([ancienne])).toEqual({ intact: true, total: 1 });
  });

  it('sees text moved from one field to the next across a "|"', async () => {
    const e = await ajouterJournal('proprietaire', 'MODIFICATION', 'x|y', 'details');
    await db.journal.update(e.id, { cible: 'x', details: 'y|details' });
    expect(await verifierJournal()).toEqual({ intact: false, total: 1, anomalieIndex: 0 });
  });

  it('reports an empty journal as intact', async () => {
    expect(await verifierJournal()).toEqual({ intact: true, total: 0 });
  });

  it.each([0, 1, 2])('finds an altered detail at position %i', async (i) => {
    await troisEntrees();
    const cible = (await lireJournal())[i];
    await db.journal.update(cible.id, { details: 'falsifié' });
    expect(await verifierJournal()).toEqual({ intact: false, total: 3, anomalieIndex: i });
  });

  it('finds a removed middle entry at position 1', async () => {
    await troisEntrees();
    await db.journal.delete((await lireJournal())[1].id);
    expect(await verifierJournal()).toEqual({ intact: false, total: 2, anomalieIndex: 1 });
  });

  it('keeps the chain intact when many appends and saves land in one millisecond', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(Date.parse('2026-12-13T10:00:00.000Z'));
    const travaux: Promise<unknown>[] = [];
    for (let i = 0; i < 40; i++) {
      travaux.push(ajouterJournal('proprietaire', 'MAJ_PARAMETRES', 'structure', `n${i}`));
      if (i % 4 === 0)
        travaux.push(enregistrerFiche('joueurs_quorvane', { id: `j${i}` }, 'collab_wifi'));
    }
    travaux.push(supprimerFiches('joueurs_quorvane', ['j0', 'j4'], 'proprietaire'));
    await Promise.all(travaux);
    const entrees = await lireJournal();
    expect(entrees).toHaveLength(51);
    for (let i = 1; i < entrees.length; i++) {
      expect(entrees[i].horodatage > entrees[i - 1].horodatage).toBe(true);
    }
    expect(await verifierJournal()).toEqual({ intact: true, total: 51 });
  });

  it('appends inside a caller transaction that covers the journal, and rolls back with it', async () => {
    await db.transaction('rw', db.comptes, db.journal, async () => {
      await ajouterJournal('chef', 'INITIALISATION', 'appareil_maitre', 'AS Plateau');
    });
    await expect(
      db.transaction('rw', db.comptes, db.journal, async () => {
        await ajouterJournal('chef', 'MAJ_PARAMETRES', 'structure', 'AS Plateau');
        throw new Error('échec simulé');
      }),
    ).rejects.toThrow('échec simulé');
    expect((await lireJournal()).map((e) => e.action)).toEqual(['INITIALISATION']);
  });

  it.each([
    [undefined, 1000, 1000],
    ['1970-01-01T00:00:01.000Z', 1000, 1001],
    ['1970-01-01T00:00:01.000Z', 900, 1001],
    ['1970-01-01T00:00:01.000Z', 5000, 5000],
    ['illisible', 5000, 5000],
  ])('after %s at clock %i stamps %i ms', (dernier, maintenant, attendu) => {
    expect(horodatageSuivant(dernier, maintenant)).toBe(new Date(attendu).toISOString());
  });
});
