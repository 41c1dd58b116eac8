import 'fake-indexeddb/auto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  catalogueModules,
  effacerExemples,
  enregistrerCompte,
  enregistrerFiche,
  genererExemples,
  lireJournal,
  lireMeta,
  lireTombstones,
  supprimerFiches,
} from '../core';
import { baseEssai as db } from '../core/base-essai.fixture';
import {
  chiffrerSauvegarde,
  CLE_SAUVEGARDE_PREVENTIVE,
  dechiffrerSauvegarde,
  exporterSauvegarde,
  fichierEnveloppe,
  lireEnveloppe,
  MESSAGE_AES_ABSENT,
  MESSAGE_FICHIER_TROP_GROS,
  MESSAGE_PHRASE_COURTE,
  MESSAGE_RESTAURATION_ECHEC,
  MESSAGE_RESTAURATION_EN_COURS,
  restaurerDepuisFichier,
  sauvegardePreventive,
  TAILLE_MAX_SAUVEGARDE_OCTETS,
  texteEnveloppe,
  verifierTailleSauvegarde,
} from './index';

/** The writer's file for an envelope given with plain lists. */
function fichierEnveloppeDe(e: object): Uint8Array {
  const l = e as { iterations: number; sel: number[]; iv: number[]; donnees: number[] };
  return fichierEnveloppe({
    iterations: l.iterations,
    sel: Uint8Array.from(l.sel),
    iv: Uint8Array.from(l.iv),
    donnees: Uint8Array.from(l.donnees),
  });
}

// Few iterations keep the tests quick; the file carries its own count.
const ITERATIONS = 1000;
const PHRASE = 'phrase-club';
const STRUCTURE = { nomOrganisme: 'AS Plateau', paysCode: 'CD', devise: 'CDF' };
const JOUEURS = 'joueurs_quorvane';

type Fenetre = { __KALVOR_HOTE__?: unknown };
let fichiers: { nomFichier: string; contenuBase64: string; ouvrirApres: boolean }[] = [];

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
  fichiers = [];
  (window as unknown as Fenetre).__KALVOR_HOTE__ = {
    invoke: (commande: string, args: Record<string, unknown>) => {
      if (commande !== 'enregistrer_fichier_local') throw new Error(commande);
      fichiers.push(args as (typeof fichiers)[number]);
      return `/docs/${String(args.nomFichier)}`;
    },
  };
});

afterEach(() => {
  delete (window as unknown as Fenetre).__KALVOR_HOTE__;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** Every table of the store, as text: equal texts mean nothing changed. */
async function etatBase(): Promise<string> {
  const tables = await Promise.all(db.tables.map(async (t) => [t.name, await t.toArray()]));
  return JSON.stringify(tables);
}

async function tablesModules(): Promise<string> {
  return JSON.stringify(
    await Promise.all(catalogueModules.map((m) => db.tableFiches(m.table).toArray())),
  );
}

function texteFichier(i = 0): string {
  return new TextDecoder().decode(Buffer.from(fichiers[i].contenuBase64, 'base64'));
}

async function peupler(): Promise<void> {
  await genererExemples('proprietaire');
  await enregistrerFiche(JOUEURS, { nom_joueur: 'Réel' }, 'proprietaire');
  await enregistrerFiche(JOUEURS, { id: 'f1', nom_joueur: 'Formation' }, 'proprietaire', true);
}

/** Replaces the first number of the file's `donnees` list. */
function dansDonnees(texte: string, par: string): string {
  const i = texte.indexOf('"donnees"');
  return texte.slice(0, i) + texte.slice(i).replace(/\n {4}\d+,/, `\n    ${par},`);
}

async function exporter(phrase = PHRASE): Promise<string> {
  const r = await exporterSauvegarde(phrase, STRUCTURE, { iterations: ITERATIONS });
  expect(r).toMatchObject({ ok: true, fermer: true });
  return texteFichier(fichiers.length - 1);
}

describe('export', () => {
  it.each([
    [[], [], []],
    [[0], [255], [7]],
    [
      [1, 2, 3],
      [10, 100, 200],
      [0, 9, 10, 99, 100, 255],
    ],
    [[], [], Array.from({ length: 512 }, (_, i) => (i * 7) % 256)],
  ])('writes the file bytes as the indented JSON writer would (%j)', (sel, iv, donnees) => {
    const e = { iterations: 600000, sel, iv, donnees };
    const octets = fichierEnveloppe({
      iterations: e.iterations,
      sel: Uint8Array.from(sel),
      iv: Uint8Array.from(iv),
      donnees: Uint8Array.from(donnees),
    });
    const attendu = JSON.stringify(
      { version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', ...e },
      null,
      2,
    );
    expect(new TextDecoder().decode(octets)).toBe(attendu);
  });

  it('saves no file the restore would refuse for its size, and says why', async () => {
    // About 18.5 MB of content: some 158 MB once written a number per line.
    const structure = { ...STRUCTURE, mentionsDroite: 'x'.repeat(18_500_000) };
    const r = await exporterSauvegarde(PHRASE, structure, { iterations: ITERATIONS });
    expect(r).toMatchObject({ ok: false, fermer: false });
    expect(r.message).toMatch(
      /^Sauvegarde impossible : le fichier ferait 15\d Mo, au-delà des 150 Mo qu'une restauration accepte\. /,
    );
    expect(fichiers).toEqual([]);
  });

  it('writes the indented envelope under its name through the host, unopened', async () => {
    await peupler();
    const maintenant = new Date(1796161430776);
    const r = await exporterSauvegarde(PHRASE, STRUCTURE, { iterations: ITERATIONS, maintenant });
    expect(r).toEqual({
      ok: true,
      fermer: true,
      chemin: '/docs/qvn-sauvegarde-1796161430776.kalvor.json',
      message:
        'Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /docs/qvn-sauvegarde-1796161430776.kalvor.json',
    });
    expect(fichiers[0]).toMatchObject({
      nomFichier: 'qvn-sauvegarde-1796161430776.kalvor.json',
      ouvrirApres: false,
    });
    const texte = texteFichier();
    const enveloppe = JSON.parse(texte) as Record<string, unknown>;
    expect(Object.keys(enveloppe)).toEqual([
      'version',
      'algorithme',
      'kdf',
      'iterations',
      'sel',
      'iv',
      'donnees',
    ]);
    expect(enveloppe).toMatchObject({
      version: 1,
      algorithme: 'AES-256-GCM',
      kdf: 'PBKDF2-SHA-256',
      iterations: ITERATIONS,
    });
    expect(enveloppe.sel).toHaveLength(16);
    expect(enveloppe.iv).toHaveLength(12);
    expect(texte).toBe(JSON.stringify(enveloppe, null, 2));
    expect(texte.startsWith('{\n  "version": 1,\n')).toBe(true);

    const contenu = (await dechiffrerSauvegarde(enveloppe, PHRASE)) as Record<string, unknown>;
    expect(Object.keys(contenu)).toEqual([
      'application',
      'exporte_le',
      'structure',
      ...catalogueModules.map((m) => m.table),
      'disponibilites',
    ]);
    expect(contenu.application).toBe('com.kalvor.quorvane');
    expect(contenu.exporte_le).toBe('2026-12-01T21:43:50.776Z');
    expect(contenu.structure).toEqual(STRUCTURE);
    expect(contenu[JOUEURS]).toEqual(await db.tableFiches(JOUEURS).toArray());
  });

  it('gives two different files for the same data that restore alike', async () => {
    await peupler();
    const avant = await tablesModules();
    const a = await exporter();
    const b = await exporter();
    const [ea, eb] = [a, b].map((t) => JSON.parse(t) as Record<string, number[]>);
    expect(ea.sel).not.toEqual(eb.sel);
    expect(ea.iv).not.toEqual(eb.iv);
    expect(ea.donnees).not.toEqual(eb.donnees);
    for (const texte of [a, b]) {
      await Promise.all(catalogueModules.map((m) => db.tableFiches(m.table).clear()));
      const r = await restaurerDepuisFichier(texte, PHRASE);
      expect(r).toMatchObject({
        ok: true,
        fermer: true,
        tables: 5,
        fiches: 17,
        structure: STRUCTURE,
        message: 'Sauvegarde restaurée : 5 module(s), 17 fiche(s).',
      });
      expect(await tablesModules()).toBe(avant);
    }
  });
});

describe('restore', () => {
  it.each([
    ['a wrong phrase', (t: string) => t, 'autre-phrase'],
    [
      'one changed number in donnees',
      (t: string) => {
        const e = JSON.parse(t) as { donnees: number[] };
        e.donnees[3] = (e.donnees[3] + 1) % 256;
        return JSON.stringify(e, null, 2);
      },
      PHRASE,
    ],
    ['a truncated file', (t: string) => t.slice(0, Math.floor(t.length / 2)), PHRASE],
    ['a text that is not JSON', () => 'ceci n’est pas du JSON', PHRASE],
    ['a byte above 255', (t: string) => dansDonnees(t, '256'), PHRASE],
    ['a byte with a leading zero', (t: string) => dansDonnees(t, '07'), PHRASE],
    ['a list with a hole', (t: string) => dansDonnees(t, ''), PHRASE],
    ['a list ending with a comma', (t: string) => t.replace(/\n {2}\]\n\}$/, ',\n  ]\n}'), PHRASE],
    ['a foreign JSON', () => JSON.stringify({ nom: 'autre', liste: [1, 2] }), PHRASE],
    [
      'an envelope cut at the tag',
      (t: string) => {
        const e = JSON.parse(t) as { donnees: number[] };
        e.donnees = e.donnees.slice(0, 10);
        return JSON.stringify(e);
      },
      PHRASE,
    ],
  ])('%s gives the one message and changes nothing', async (_cas, alterer, phrase) => {
    await peupler();
    const texte = alterer(await exporter());
    await enregistrerFiche(JOUEURS, { nom_joueur: 'Après export' }, 'proprietaire');
    const avant = await etatBase();
    const r = await restaurerDepuisFichier(texte, phrase);
    expect(r).toEqual({ ok: false, fermer: false, message: MESSAGE_RESTAURATION_ECHEC });
    expect(await etatBase()).toBe(avant);
  });

  it('restores a file written by the earlier writer, as bytes or as text', async () => {
    // Written by the previous release's export (1000 iterations to keep the test quick).
    const octets = readFileSync(join(__dirname, 'sauvegarde-existante.fixture.json'));
    for (const fichier of [new Uint8Array(octets), octets.toString('utf8')]) {
      await peupler();
      const r = await restaurerDepuisFichier(fichier, 'phrase-club ⚽');
      expect(r).toMatchObject({
        ok: true,
        tables: 2,
        fiches: 4,
        structure: { nomOrganisme: 'AS Plateau « Été » ⚽', paysCode: 'CD', devise: 'CDF' },
      });
      const joueurs = await db.tableFiches(JOUEURS).toArray();
      expect(joueurs.map((f) => [f.id, f.nom_surnom, f.est_exemple, f.est_formation])).toEqual([
        ['j1', 'Mbemba « Le Mur » 😀', false, false],
        ['j2', 'Exemple', true, false],
        ['j3', 'Stagiaire', false, true],
      ]);
      expect(joueurs[0]).toEqual({
        id: 'j1',
        op_uuid: 'op-j1',
        version_enregistrement: 2,
        cree_le: '2026-01-02T10:00:00.000Z',
        modifie_le: '2026-01-03T10:00:00.000Z',
        est_exemple: false,
        est_formation: false,
        code_joueur: 'JOU-QVN-01',
        nom_surnom: 'Mbemba « Le Mur » 😀',
        numero_maillot: 4,
        poste_terrain: 'Défenseur central',
      });
      expect(await db.tableFiches('matchs_tournois_foot').count()).toBe(1);
    }
  });

  it('reads a file written compactly or with its members in another order', async () => {
    await peupler();
    const e = JSON.parse(await exporter()) as Record<string, unknown>;
    const { donnees, ...reste } = e;
    for (const texte of [JSON.stringify(e), JSON.stringify({ donnees, ...reste })]) {
      expect((await restaurerDepuisFichier(texte, PHRASE)).ok).toBe(true);
    }
  });

  it.each([
    ['as written here', (e: object) => new TextDecoder().decode(fichierEnveloppeDe(e))],
    ['with two spaces', (e: object) => JSON.stringify(e, null, 2)],
    ['with four spaces', (e: object) => JSON.stringify(e, null, 4)],
    ['with CRLF line ends', (e: object) => JSON.stringify(e, null, 2).replace(/\n/g, '\r\n')],
    ['compactly', (e: object) => JSON.stringify(e)],
  ])('reads every byte value back from a list laid out %s', (_cas, ecrire) => {
    // Every value, and values below 200 alone (a misread three-digit value
    // then stays in range instead of sending the whole list to another reader).
    for (const plafond of [256, 200]) {
      const donnees = Array.from({ length: 600 }, (_, i) => (i * 37) % plafond);
      const e = { version: 1, iterations: 9, sel: [1, 200], iv: [0, 10, 255], donnees };
      const texte = ecrire(e);
      for (const fichier of [texte, new TextEncoder().encode(texte)]) {
        const lu = lireEnveloppe(fichier) as { donnees: unknown; sel: unknown };
        expect(Array.from(lu.donnees as ArrayLike<number>)).toEqual(donnees);
        expect(Array.from(lu.sel as ArrayLike<number>)).toEqual([1, 200]);
      }
    }
  });

  it('refuses a content that decrypts but is no backup, changing nothing', async () => {
    await peupler();
    const texte = texteEnveloppe(await chiffrerSauvegarde('juste un texte', PHRASE, ITERATIONS));
    const avant = await etatBase();
    expect((await restaurerDepuisFichier(texte, PHRASE)).message).toBe(MESSAGE_RESTAURATION_ECHEC);
    expect(await etatBase()).toBe(avant);
  });

  it('rolls every table, the identity and the journal back when the store fails midway', async () => {
    await peupler();
    const texte = await exporter();
    // Every table then differs from the file, so the restore writes into each.
    await effacerExemples('proprietaire');
    await enregistrerFiche(JOUEURS, { nom_joueur: 'Après export' }, 'proprietaire');
    const avant = await etatBase();
    const table = db.tableFiches(catalogueModules[3].table);
    const original = Object.getPrototypeOf(table) as { bulkPut: (...a: unknown[]) => unknown };
    let appels = 0;
    const bulkPut = original.bulkPut;
    vi.spyOn(original, 'bulkPut').mockImplementation(function (this: unknown, ...a: unknown[]) {
      appels++;
      if (appels === 4) return Promise.reject(new Error('disque plein'));
      return bulkPut.apply(this, a);
    });
    const r = await restaurerDepuisFichier(texte, PHRASE);
    expect(appels).toBe(4);
    expect(r.message).toBe(MESSAGE_RESTAURATION_ECHEC);
    expect(await etatBase()).toBe(avant);
  });

  it('counts the phrase in characters: 5 are refused before any work, 6 accepted', async () => {
    await peupler();
    const texte = await exporter('abcdef');
    const avant = await etatBase();
    for (const courte of ['abcde', '😀😀😀😀😀']) {
      expect(await exporterSauvegarde(courte, STRUCTURE)).toEqual({
        ok: false,
        fermer: false,
        message: MESSAGE_PHRASE_COURTE,
      });
      expect(await restaurerDepuisFichier(texte, courte)).toEqual({
        ok: false,
        fermer: false,
        message: MESSAGE_PHRASE_COURTE,
      });
    }
    expect(fichiers).toHaveLength(1);
    expect(await etatBase()).toBe(avant);
    expect((await restaurerDepuisFichier(texte, 'abcdef')).ok).toBe(true);
  });

  it('round-trips pass phrases with accents and emoji, and tells them from look-alikes', async () => {
    await peupler();
    const phrase = 'Été ⚽ à Pointe-Noire 😀 ñ';
    const texte = await exporter(phrase);
    expect((await restaurerDepuisFichier(texte, 'Ete ⚽ a Pointe-Noire 😀 n')).ok).toBe(false);
    expect((await restaurerDepuisFichier(texte, phrase)).ok).toBe(true);
  });

  it('leaves a module missing from the file untouched and reports 4 modules', async () => {
    await peupler();
    const enveloppe = JSON.parse(await exporter()) as unknown;
    const contenu = (await dechiffrerSauvegarde(enveloppe, PHRASE)) as Record<string, unknown>;
    const absente = catalogueModules[2].table;
    delete contenu[absente];
    const texte = texteEnveloppe(await chiffrerSauvegarde(contenu, PHRASE, ITERATIONS));
    await enregistrerFiche(absente, { id: 'garde' }, 'proprietaire');
    const gardee = await db.tableFiches(absente).toArray();
    await enregistrerFiche(JOUEURS, { nom_joueur: 'Après export' }, 'proprietaire');
    const r = await restaurerDepuisFichier(texte, PHRASE);
    expect(r.message).toBe('Sauvegarde restaurée : 4 module(s), 14 fiche(s).');
    expect(await db.tableFiches(absente).toArray()).toEqual(gardee);
    expect(await db.tableFiches(JOUEURS).count()).toBe(5);
  });

  it('keeps example and training flags and versions; accounts, journal and tombstones stay', async () => {
    await peupler();
    await enregistrerFiche(JOUEURS, { id: 'v3', nom_joueur: 'V1' }, 'proprietaire');
    await enregistrerFiche(JOUEURS, { id: 'v3', nom_joueur: 'V2' }, 'proprietaire');
    const texte = await exporter();
    const joueurs = await db.tableFiches(JOUEURS).toArray();
    expect(joueurs.some((f) => f.est_exemple === true)).toBe(true);
    expect(joueurs.some((f) => f.est_formation === true)).toBe(true);

    await enregistrerCompte({
      id: 'c1',
      identifiant: 'coach',
      nom_complet: 'Coach',
      role: 'operateur',
      sel_hex: '00',
      pin_hash_hex: '11',
      actif: true,
      cree_le: '2026-01-01T00:00:00.000Z',
    });
    await supprimerFiches(JOUEURS, ['v3'], 'proprietaire');
    const comptes = await db.comptes.toArray();
    const journal = await lireJournal();
    const tombstones = await lireTombstones();
    expect(tombstones).toHaveLength(1);

    expect((await restaurerDepuisFichier(texte, PHRASE, 'coach')).ok).toBe(true);
    expect(await db.tableFiches(JOUEURS).toArray()).toEqual(joueurs);
    expect((await db.tableFiches(JOUEURS).get('v3'))?.version_enregistrement).toBe(2);
    expect(await db.comptes.toArray()).toEqual(comptes);
    expect(await lireTombstones()).toEqual(tombstones);
    const apres = await lireJournal();
    expect(apres.slice(0, journal.length)).toEqual(journal);
    expect(apres.slice(journal.length).map((e) => [e.utilisateur, e.action, e.details])).toEqual([
      ['coach', 'RESTAURATION_SAUVEGARDE', 'tables=5;lignes=18'],
    ]);
  });

  it('refuses an oversized file before parsing or deriving anything', async () => {
    expect(verifierTailleSauvegarde(200 * 1024 * 1024)).toBe(MESSAGE_FICHIER_TROP_GROS);
    expect(verifierTailleSauvegarde(10 * 1024 * 1024)).toBeNull();
    expect(MESSAGE_FICHIER_TROP_GROS).toBe(
      'Fichier de sauvegarde trop volumineux : la limite est de 150 Mo.',
    );
    const derive = vi.spyOn(globalThis.crypto.subtle, 'deriveKey');
    const texte = ' '.repeat(TAILLE_MAX_SAUVEGARDE_OCTETS + 1);
    const r = await restaurerDepuisFichier(texte, PHRASE);
    expect(r).toEqual({ ok: false, fermer: false, message: MESSAGE_FICHIER_TROP_GROS });
    expect(derive).not.toHaveBeenCalled();
  });

  it('never runs two restores at once', async () => {
    await peupler();
    const texte = await exporter();
    const premiere = restaurerDepuisFichier(texte, PHRASE);
    expect(await restaurerDepuisFichier(texte, PHRASE)).toEqual({
      ok: false,
      fermer: false,
      message: MESSAGE_RESTAURATION_EN_COURS,
    });
    expect((await premiere).ok).toBe(true);
  });

  it('says plainly that AES-GCM is missing, in both directions', async () => {
    await peupler();
    const texte = await exporter();
    const avant = await etatBase();
    vi.stubGlobal('crypto', { getRandomValues: globalThis.crypto.getRandomValues.bind(crypto) });
    const attendu = { ok: false, fermer: false, message: MESSAGE_AES_ABSENT };
    expect(await exporterSauvegarde(PHRASE, STRUCTURE)).toEqual(attendu);
    expect(await restaurerDepuisFichier(texte, PHRASE)).toEqual(attendu);
    expect(await etatBase()).toBe(avant);
  });
});

describe('sauvegardePreventive', () => {
  it('stores the plain copy in place of the previous one and journals it', async () => {
    await peupler();
    await lireMeta(CLE_SAUVEGARDE_PREVENTIVE, null);
    await sauvegardePreventive({ versionAvantMaj: '2.0.0' });
    const r = await sauvegardePreventive({
      utilisateur: 'chef',
      maintenant: new Date('2026-12-01T10:00:00.000Z'),
    });
    expect(r).toEqual({
      ok: true,
      message: 'Sauvegarde préventive enregistrée : 17 fiche(s) protégées.',
      totalFiches: 17,
      horodatageIso: '2026-12-01T10:00:00.000Z',
    });
    const copie = await lireMeta<Record<string, unknown>>(CLE_SAUVEGARDE_PREVENTIVE, {});
    expect(copie).toMatchObject({
      cree_le_utc: '2026-12-01T10:00:00.000Z',
      version_avant_maj: '2.1.0',
      identifiant_paquet: 'com.kalvor.quorvane',
      total_fiches: 17,
      structure: null,
      comptes_nb: 0,
    });
    const tables = copie.tables as Record<string, unknown[]>;
    expect(Object.keys(tables)).toEqual(catalogueModules.map((m) => m.table));
    expect(tables[JOUEURS]).toEqual(await db.tableFiches(JOUEURS).toArray());
    const derniere = (await lireJournal()).at(-1);
    expect(derniere).toMatchObject({
      utilisateur: 'chef',
      action: 'SAUVEGARDE_PREVENTIVE_MAJ',
      cible: '2.1.0',
      details: '17 fiche(s) protégées',
    });
  });
});
