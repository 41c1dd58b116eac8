// Encrypted backup at scale, in Chromium with its real IndexedDB and Web
// Crypto: export and restore of 10 000 records (median of 3) without the key
// derivation, the 600 000-iteration derivation alone, the peak JS heap during
// a restore, and the backup file's size. The restore is timed twice: over
// the same records, and onto emptied tables as on another computer. It all
// runs in a browser profile held in memory, then in one on disk, as a
// user's is. The page loads the web sources through Vite's dev server on
// loopback. Figures only.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Page } from 'playwright-core';
import { it } from 'vitest';
import { DRAPEAUX_CHROMIUM, lancerChromium } from '../e2e/harness';
import { demarrerServeurVite } from './serveur-vite';

const NOMBRE_FICHES = 10_000;

interface Mesures {
  etapesMs: { lecture: number; dechiffrement: number; magasin: number };
  etapesExportMs: {
    lecture: number;
    chiffrement: number;
    json: number;
    fichier: number;
    base64: number;
  };
  exportMs: number[];
  restaurationMs: number[];
  restaurationVideMs: number[];
  plancherMs: number[];
  plancherRequetesMs: number[];
  derivationMs: number[];
  tasMaxOctets: number;
  tasAvantOctets: number;
  octetsFichier: number;
  message: string;
}

const DRAPEAUX_MESURE = ['--enable-precise-memory-info', '--js-flags=--expose-gc'];

/** A page in a fresh profile, held in memory or in a folder on disk, and how to close it. */
async function ouvrirPage(disque: boolean): Promise<{ page: Page; fermer: () => Promise<void> }> {
  if (!disque) {
    const navigateur = await lancerChromium(DRAPEAUX_MESURE);
    return { page: await navigateur.newPage(), fermer: () => navigateur.close() };
  }
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-banc-sauvegarde-'));
  const contexte = await chromium.launchPersistentContext(dossier, {
    executablePath: process.env.KALVOR_CHROMIUM ?? '/usr/bin/chromium',
    args: [...DRAPEAUX_CHROMIUM, ...DRAPEAUX_MESURE],
  });
  return {
    page: contexte.pages()[0] ?? (await contexte.newPage()),
    fermer: async () => {
      await contexte.close();
      rmSync(dossier, { recursive: true, force: true });
    },
  };
}

it.each([
  { profil: 'en mémoire', disque: false },
  { profil: 'sur disque', disque: true },
])('mesure export et restauration chiffrés de 10 000 fiches, profil $profil', async (cas) => {
  const { serveur, adresse } = await demarrerServeurVite();
  const { page, fermer } = await ouvrirPage(cas.disque);
  try {
    await page.goto(adresse);
    const m = await page.evaluate(async (nombre): Promise<Mesures> => {
      // Built at run time so the test runner does not rewrite the page's own import.
      const importer = new Function('u', 'return import(u)') as (u: string) => Promise<unknown>;
      const sauvegarde = (await importer('/backup/index.ts')) as typeof import('../web/backup');
      const core = (await importer('/core/index.ts')) as typeof import('../web/core');
      const essai = (await importer(
        '/core/base-essai.fixture.ts',
      )) as typeof import('../web/core/base-essai.fixture');
      const pont = (await importer('/bridge/index.ts')) as typeof import('../web/bridge');
      const memoire = () =>
        (performance as unknown as { memory: { usedJSHeapSize: number } }).memory.usedJSHeapSize;
      const gc = () => (globalThis as unknown as { gc?: () => void }).gc?.();
      const maintenant = new Date().toISOString();
      const parModule = Math.ceil(nombre / core.catalogueModules.length);
      for (const module of core.catalogueModules) {
        const fiches = Array.from({ length: parModule }, (_, i) => ({
          ...module.exemples[i % module.exemples.length],
          id: `bench-${module.id}-${i}`,
          op_uuid: `op-${module.id}-${i}`,
          version_enregistrement: 1,
          cree_le: maintenant,
          modifie_le: maintenant,
          est_exemple: false,
          est_formation: false,
        }));
        await essai.baseEssai.tableFiches(module.table).clear();
        await essai.baseEssai.tableFiches(module.table).bulkPut(fiches);
      }
      const structure = { nomOrganisme: 'AS Plateau' };
      const phrase = 'phrase du banc';
      const exportMs: number[] = [];
      const restaurationMs: number[] = [];
      const derivationMs: number[] = [];
      // The file as the settings screen hands it to the restore: its bytes.
      let fichier: Uint8Array = new Uint8Array();
      // One iteration in the files: the figures are the rest of the work.
      for (let i = 0; i < 3; i++) {
        const debut = performance.now();
        const contenu = await sauvegarde.construireContenuSauvegarde(structure);
        const enveloppe = await sauvegarde.chiffrerEnOctets(contenu, phrase, 1);
        const octets = sauvegarde.fichierEnveloppe(enveloppe);
        pont.octetsVersBase64(octets);
        exportMs.push(performance.now() - debut);
        fichier = octets;
      }
      let tasMaxOctets = 0;
      let tasAvantOctets = 0;
      let message = '';
      for (let i = 0; i < 3; i++) {
        gc();
        tasAvantOctets = memoire();
        tasMaxOctets = Math.max(tasMaxOctets, tasAvantOctets);
        const releve = setInterval(() => {
          tasMaxOctets = Math.max(tasMaxOctets, memoire());
        }, 1);
        const debut = performance.now();
        const r = await sauvegarde.restaurerDepuisFichier(fichier, phrase);
        restaurationMs.push(performance.now() - debut);
        tasMaxOctets = Math.max(tasMaxOctets, memoire());
        clearInterval(releve);
        message = r.message;
      }
      // The same file restored onto emptied tables, as on another computer.
      const restaurationVideMs: number[] = [];
      for (let i = 0; i < 3; i++) {
        for (const module of core.catalogueModules) {
          await essai.baseEssai.tableFiches(module.table).clear();
        }
        const debut = performance.now();
        await sauvegarde.restaurerDepuisFichier(fichier, phrase);
        restaurationVideMs.push(performance.now() - debut);
      }
      // Where a restore spends its time: file parsing, decryption, store writes.
      const t0 = performance.now();
      const env = sauvegarde.lireEnveloppe(fichier);
      const t1 = performance.now();
      const contenu = await sauvegarde.dechiffrerSauvegarde(env, phrase);
      const t2 = performance.now();
      await core.restaurerSauvegarde(contenu, 'banc');
      const t3 = performance.now();
      const etapesMs = { lecture: t1 - t0, dechiffrement: t2 - t1, magasin: t3 - t2 };
      // Where an export spends its time: store reads, JSON and encryption, file text, base64.
      const e0 = performance.now();
      const contenuExport = await sauvegarde.construireContenuSauvegarde(structure);
      const e1 = performance.now();
      const env2 = await sauvegarde.chiffrerEnOctets(contenuExport, phrase, 1);
      const e2 = performance.now();
      const octets2 = sauvegarde.fichierEnveloppe(env2);
      const e3 = performance.now();
      pont.octetsVersBase64(octets2);
      const e4 = performance.now();
      // The part of "JSON and encryption" that is the compact JSON and its UTF-8.
      new TextEncoder().encode(JSON.stringify(contenuExport));
      const e5 = performance.now();
      const etapesExportMs = {
        lecture: e1 - e0,
        chiffrement: e2 - e1,
        json: e5 - e4,
        fichier: e3 - e2,
        base64: e4 - e3,
      };
      // The floor under the restore: the same records (as stored, index members
      // included) written by plain IndexedDB calls, one transaction, into a
      // scratch store with the same tables and indexes, without our code.
      const idb = essai.baseEssai.backendDB();
      const brutes = await Promise.all(
        core.catalogueModules.map(
          (m) =>
            new Promise<{ table: string; fiches: unknown[]; index: string[] }>((ok, ko) => {
              const magasin = idb.transaction(m.table).objectStore(m.table);
              const r = magasin.getAll();
              r.onsuccess = () =>
                ok({
                  table: m.table,
                  fiches: r.result as unknown[],
                  index: [...magasin.indexNames].map((n) => String(magasin.index(n).keyPath)),
                });
              r.onerror = () => ko(r.error);
            }),
        ),
      );
      const nomPlancher = 'banc-plancher-indexeddb';
      const bdd = await new Promise<IDBDatabase>((ok, ko) => {
        const r = indexedDB.open(nomPlancher, 1);
        r.onupgradeneeded = () => {
          for (const b of brutes) {
            const magasin = r.result.createObjectStore(b.table, { keyPath: 'id' });
            for (const i of b.index) magasin.createIndex(i, i);
          }
          r.result.createObjectStore('cles', { keyPath: 'id' });
        };
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      // Three timed replacements of whole stores, each in one transaction.
      const remplacer = async (contenus: { table: string; valeurs: unknown[] }[]) => {
        const durees: number[] = [];
        for (let i = 0; i < 3; i++) {
          const debut = performance.now();
          await new Promise<void>((ok, ko) => {
            const t = bdd.transaction(
              contenus.map((c) => c.table),
              'readwrite',
            );
            for (const c of contenus) {
              const magasin = t.objectStore(c.table);
              magasin.clear();
              for (const v of c.valeurs) magasin.put(v);
            }
            t.oncomplete = () => ok();
            t.onerror = () => ko(t.error);
          });
          durees.push(performance.now() - debut);
        }
        return durees;
      };
      const plancherMs = await remplacer(
        brutes.map((b) => ({ table: b.table, valeurs: b.fiches })),
      );
      // The floor under any layout of one record per value: as many writes of a
      // bare key, into a store without indexes, in one transaction.
      const cles = Array.from({ length: nombre }, (_, i) => ({ id: `cle-${i}` }));
      const plancherRequetesMs = await remplacer([{ table: 'cles', valeurs: cles }]);
      bdd.close();
      indexedDB.deleteDatabase(nomPlancher);
      for (let i = 0; i < 3; i++) {
        const debut = performance.now();
        await sauvegarde.chiffrerSauvegarde({}, phrase);
        derivationMs.push(performance.now() - debut);
      }
      return {
        etapesMs,
        etapesExportMs,
        exportMs,
        restaurationMs,
        restaurationVideMs,
        plancherMs,
        plancherRequetesMs,
        derivationMs,
        tasMaxOctets,
        tasAvantOctets,
        octetsFichier: fichier.length,
        message,
      };
    }, NOMBRE_FICHES);
    const mediane = (t: number[]) => [...t].sort((a, b) => a - b)[1];
    const titre = `sauvegarde (profil ${cas.profil})`;
    const mo = (o: number) => (o / (1024 * 1024)).toFixed(1);
    console.log(`${titre} ${NOMBRE_FICHES} fiches | ${m.message}`);
    console.log(
      `${titre} export hors dérivation | médiane ${mediane(m.exportMs).toFixed(0)} ms (objectif ≤ 1000) | ${m.exportMs.map((t) => t.toFixed(0)).join(' / ')}`,
    );
    console.log(
      `${titre} restauration hors dérivation, sur les mêmes fiches | médiane ${mediane(m.restaurationMs).toFixed(0)} ms (objectif ≤ 1000) | ${m.restaurationMs.map((t) => t.toFixed(0)).join(' / ')}`,
    );
    console.log(
      `${titre} restauration hors dérivation, sur tables vidées | médiane ${mediane(m.restaurationVideMs).toFixed(0)} ms (objectif ≤ 1000) | ${m.restaurationVideMs.map((t) => t.toFixed(0)).join(' / ')}`,
    );
    console.log(
      `${titre} export par étape | lecture IndexedDB ${m.etapesExportMs.lecture.toFixed(0)} ms | JSON et chiffrement ${m.etapesExportMs.chiffrement.toFixed(0)} ms (dont JSON et UTF-8 ${m.etapesExportMs.json.toFixed(0)} ms) | texte du fichier ${m.etapesExportMs.fichier.toFixed(0)} ms | base64 ${m.etapesExportMs.base64.toFixed(0)} ms`,
    );
    console.log(
      `${titre} restauration par étape | lecture du fichier ${m.etapesMs.lecture.toFixed(0)} ms | déchiffrement et JSON ${m.etapesMs.dechiffrement.toFixed(0)} ms | remplacement dans IndexedDB ${m.etapesMs.magasin.toFixed(0)} ms`,
    );
    console.log(
      `${titre} plancher : les mêmes fiches écrites par IndexedDB seul, mêmes index | médiane ${mediane(m.plancherMs).toFixed(0)} ms | ${m.plancherMs.map((t) => t.toFixed(0)).join(' / ')}`,
    );
    console.log(
      `${titre} plancher par requête : ${NOMBRE_FICHES} écritures d'une clé seule, sans index | médiane ${mediane(m.plancherRequetesMs).toFixed(0)} ms | ${m.plancherRequetesMs.map((t) => t.toFixed(0)).join(' / ')}`,
    );
    console.log(
      `${titre} dérivation PBKDF2 600 000 seule | médiane ${mediane(m.derivationMs).toFixed(0)} ms`,
    );
    console.log(
      `${titre} tas JS pendant la restauration | pic ${mo(m.tasMaxOctets)} Mo (objectif ≤ 150) | avant ${mo(m.tasAvantOctets)} Mo`,
    );
    console.log(`${titre} taille du fichier | ${mo(m.octetsFichier)} Mo`);
  } finally {
    await fermer();
    await serveur.close();
  }
});
