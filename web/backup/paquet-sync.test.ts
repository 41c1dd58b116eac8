import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  enregistrerFiche,
  importerPaquetDansBase,
  lireContenuPaquet,
  lireFiche,
  lireFiches,
  lireJournal,
  lireTombstones,
  supprimerFiches,
  TABLES_MODULES,
} from '../core';
import { baseEssai as db } from '../core/base-essai.fixture';
import { verifierJournal } from '../security';
import { FileConflits, lignesComparaison, resoudreConflit, titreConflits } from './conflits';
import { base64VersOctets } from '../bridge';
import {
  exporterPaquetSync,
  importerPaquetSync,
  lirePaquet,
  MESSAGE_PAQUET_INVALIDE,
  textePaquet,
} from './paquet-sync';

const J = 'joueurs_quorvane';
const C = 'caisse_quorvane';

/** Everything an import may change, to prove a refused one changed nothing. */
async function etatBase() {
  const tables = await Promise.all(
    TABLES_MODULES.map((t) => lireFiches(t, { formation: 'inclure' })),
  );
  return { tables, tombstones: await lireTombstones(), journal: (await lireJournal()).length };
}

async function paquetDeCetAppareil(): Promise<string> {
  return textePaquet(await lireContenuPaquet(), 'appareil-a', new Date('2026-12-01T10:00:00.000Z'));
}

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
});

describe('package export', () => {
  it('writes its members in order, every module table, no training record', async () => {
    await enregistrerFiche(J, { id: 'a', nom_surnom: 'A' }, 'coach');
    await enregistrerFiche(J, { id: 'f', nom_surnom: 'Essai' }, 'coach', true);
    await supprimerFiches(C, ['gone'], 'coach');
    const texte = await paquetDeCetAppareil();
    const paquet = JSON.parse(texte) as Record<string, unknown>;
    expect(Object.keys(paquet)).toEqual([
      'version_format',
      'appareil_emetteur',
      'genere_le',
      'tables',
      'tombstones',
      'disponibilites',
    ]);
    expect(Object.keys(paquet.tables as object)).toEqual(TABLES_MODULES);
    expect((paquet.tables as Record<string, { id: string }[]>)[J].map((f) => f.id)).toEqual(['a']);
    expect(texte).toContain('\n  "version_format": 1,');
  });
});

describe('exporterPaquetSync', () => {
  it('saves the package through the host without opening it, or says why not', async () => {
    await supprimerFiches(C, ['gone'], 'coach');
    const appels: Record<string, unknown>[] = [];
    const fenetre = window as unknown as { __KALVOR_HOTE__?: unknown };
    let refuser = false;
    fenetre.__KALVOR_HOTE__ = {
      invoke: (_commande: string, args: Record<string, unknown>) => {
        appels.push(args);
        return refuser
          ? Promise.reject(new Error('disque plein'))
          : Promise.resolve('/docs/x.json');
      },
    };
    try {
      const r = await exporterPaquetSync('appareil-a');
      expect(r.message).toBe(
        'Paquet de synchronisation exporté (incluant 1 suppression(s)). Fichier enregistré dans : /docs/x.json',
      );
      expect(appels[0]).toMatchObject({ ouvrirApres: false });
      expect(String(appels[0].nomFichier)).toMatch(/^sync-qvn-\d+\.json$/);
      const texte = new TextDecoder().decode(base64VersOctets(String(appels[0].contenuBase64)));
      expect(JSON.parse(texte)).toMatchObject({
        appareil_emetteur: 'appareil-a',
        tombstones: [{ id: 'gone' }],
      });
      refuser = true;
      expect(await exporterPaquetSync('appareil-a')).toEqual({
        ok: false,
        message: expect.stringMatching(/^Échec d'enregistrement (Windows|Linux) : disque plein$/),
      });
    } finally {
      delete fenetre.__KALVOR_HOTE__;
    }
  });
});

describe('importerPaquetSync', () => {
  it('re-importing its own unchanged package reports nothing new', async () => {
    await enregistrerFiche(J, { id: 'a', nom_surnom: 'A' }, 'coach');
    const r = await importerPaquetSync(await paquetDeCetAppareil(), 'coach');
    expect(r.message).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
  });

  it('deletes what the package deleted, even after a local edit, adds and replaces as received', async () => {
    await enregistrerFiche(J, { id: 'efface', nom_surnom: 'X' }, 'coach');
    await enregistrerFiche(J, { id: 'efface', nom_surnom: 'X édité' }, 'coach');
    await enregistrerFiche(J, { id: 'vieux', nom_surnom: 'v1' }, 'coach');
    const paquet = {
      tables: {
        [J]: [
          { id: 'nouveau', version_enregistrement: 4, op_uuid: 'o', nom_surnom: 'N' },
          { id: 'vieux', version_enregistrement: 5, op_uuid: 'o5', nom_surnom: 'v5' },
        ],
        [C]: 'pas une liste',
      },
      tombstones: [{ table: J, id: 'efface', deleted_at: 't', deleted_by: 'b' }],
    };
    const r = await importerPaquetSync(JSON.stringify(paquet), 'coach');
    expect([r.ajoutes, r.remplaces, r.supprimes, r.conflits.length]).toEqual([1, 1, 1, 0]);
    expect(await lireFiche(J, 'efface')).toBeUndefined();
    // Written exactly as received: no re-stamping, no journal entry of their own.
    expect(await lireFiche(J, 'vieux')).toEqual(paquet.tables[J][1]);
    expect((await lireJournal()).map((e) => e.action).slice(-1)).toEqual(['SYNC_TOMBSTONES']);
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['efface']);
  });

  it.each([
    ['not JSON', '{oups'],
    ['not an object', '[1,2]'],
    [
      'a record without an id',
      JSON.stringify({
        tables: { [C]: [{ id: 'c1' }], [J]: [{ nom_surnom: 'sans id' }] },
        tombstones: [{ table: J, id: 'a' }],
      }),
    ],
  ])('a package with %s changes nothing', async (_cas, texte) => {
    await enregistrerFiche(J, { id: 'a', nom_surnom: 'A' }, 'coach');
    const avant = await etatBase();
    const r = await importerPaquetSync(texte, 'coach');
    expect(r).toMatchObject({ ok: false, message: MESSAGE_PAQUET_INVALIDE });
    expect(await etatBase()).toEqual(avant);
  });

  it('a store failure in the middle of an import keeps none of it', async () => {
    await enregistrerFiche(J, { id: 'a', nom_surnom: 'A' }, 'coach');
    const avant = await etatBase();
    const paquet = lirePaquet(
      JSON.stringify({
        tables: {
          [J]: [{ id: 'n', version_enregistrement: 1 }],
          [C]: [{ id: 'c', version_enregistrement: 1 }],
        },
        tombstones: [{ table: J, id: 'a', deleted_at: 't', deleted_by: 'b' }],
      }),
    );
    let appels = 0;
    await expect(
      importerPaquetDansBase(
        paquet!,
        (locaux, entrants) => {
          if (++appels === 2) throw new Error('disque plein');
          return { ajoutes: entrants, remplaces: [], conflits: [] };
        },
        'coach',
      ),
    ).rejects.toThrow('disque plein');
    expect(await etatBase()).toEqual(avant);
  });
});

describe('conflicts between two devices', () => {
  it('one edit each from the same version gives one conflict; keeping local gives old version + 2', async () => {
    await enregistrerFiche(J, { id: 'p', nom_surnom: 'Base' }, 'coach');
    const commun = (await lireFiche(J, 'p'))!;
    // Device B edited the same record once.
    const deB = { ...commun, nom_surnom: 'Version B', op_uuid: 'op-b', version_enregistrement: 2 };
    await enregistrerFiche(J, { id: 'p', nom_surnom: 'Version A' }, 'coach');
    const r = await importerPaquetSync(JSON.stringify({ tables: { [J]: [deB] } }), 'coach');
    expect(r.conflits).toHaveLength(1);

    const file = new FileConflits();
    file.ajouter(r.conflits);
    file.ajouter(r.conflits);
    file.ajouter(r.conflits);
    expect(titreConflits(file.liste.length)).toBe('Conflit de synchronisation (3 restants)');
    expect(lignesComparaison(file.premier!).find((l) => l.cle === 'nom_surnom')).toMatchObject({
      local: 'Version A',
      distant: 'Version B',
      differe: true,
    });

    const resolu = await resoudreConflit(file, 'local', { utilisateur: 'coach' });
    expect(resolu.message).toBe('Conflit résolu sur p (version locale conservée).');
    const fiche = (await lireFiche(J, 'p'))!;
    expect(fiche.nom_surnom).toBe('Version A');
    expect(fiche.version_enregistrement).toBe(commun.version_enregistrement + 2);
    expect(fiche.cree_le).toBe(commun.cree_le);
    expect(fiche.op_uuid).not.toBe(commun.op_uuid);
    expect(file.liste).toHaveLength(2);
    expect(titreConflits(1)).toBe('Conflit de synchronisation (1 restant)');

    await resoudreConflit(file, 'distant', { utilisateur: 'coach' });
    expect((await lireFiche(J, 'p'))!.nom_surnom).toBe('Version B');
    const journal = (await lireJournal()).slice(-2).map((e) => [e.action, e.cible, e.details]);
    expect(journal).toEqual([
      ['CONFLIT_RESOLU_LOCAL', `${J}:p`, 'version=3'],
      ['CONFLIT_RESOLU_DISTANT', `${J}:p`, 'version=3'],
    ]);
    expect(await verifierJournal()).toMatchObject({ intact: true });
    file.reporter();
    expect(file.liste).toEqual([]);
  });

  it('a network conflict on a collaborator device goes to its session', async () => {
    const file = new FileConflits();
    const conflit = {
      table: J,
      id: 'p',
      local: { id: 'p' },
      distant: { id: 'p' },
      source: 'wifi' as const,
    };
    file.ajouter([conflit]);
    const vus: unknown[] = [];
    const r = await resoudreConflit(file, 'local', {
      utilisateur: 'awa',
      sessionWifi: {
        resoudreConflitWifi: (c, choix) => Promise.resolve(void vus.push([c, choix])),
      },
    });
    expect(r.ok).toBe(true);
    expect(vus).toEqual([[conflit, 'local']]);
    expect(file.liste).toEqual([]);
    expect(await lireJournal()).toEqual([]);
  });
});
