// A restore cut short by a killed browser. Chromium runs as a child process
// with its profile on disk; the restore of 10 000 records is started from the
// settings screen and the whole process group is killed (SIGKILL) while the
// restore's writes are still being issued. Chromium started again on the
// same profile must find the club exactly as it was before the restore:
// every table, the identity and the journal.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  deverrouillerSiBesoin,
  fichiersSous,
  NOM_BASE,
  ouvrirPageProprietaire,
  TABLES_MODULES as TABLES,
} from './fiches-outils';
import { demarrerHote, DRAPEAUX_CHROMIUM, type HoteLance } from './harness';

const PHRASE = 'phrase de la coupure';
const PAR_TABLE = 2000;
/** The restore is killed at this write: half of the records in the file. */
const ECRITURE_COUPURE = (PAR_TABLE * TABLES.length) / 2;

interface ChromiumLance {
  processus: ChildProcess;
  navigateur: Browser;
}

/** Chromium on a given profile folder, driven over its debugging port. */
async function lancerSurProfil(profil: string): Promise<ChromiumLance> {
  const processus = spawn(
    process.env.KALVOR_CHROMIUM ?? '/usr/bin/chromium',
    [...DRAPEAUX_CHROMIUM, `--user-data-dir=${profil}`, '--remote-debugging-port=0', 'about:blank'],
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  const adresse = await new Promise<string>((ok, ko) => {
    let sortie = '';
    const minuterie = setTimeout(() => ko(new Error(`Chromium muet : ${sortie}`)), 30000);
    processus.stderr!.on('data', (morceau: Buffer) => {
      sortie += morceau.toString();
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(sortie);
      if (m) {
        clearTimeout(minuterie);
        ok(m[1]);
      }
    });
    processus.on('exit', (code) => ko(new Error(`Chromium arrêté (${code}) : ${sortie}`)));
  });
  return { processus, navigateur: await chromium.connectOverCDP(adresse) };
}

/** Kills Chromium and every process it started, with no chance to clean up. */
async function tuer(c: ChromiumLance): Promise<void> {
  const fin = new Promise((ok) => c.processus.once('exit', ok));
  process.kill(-c.processus.pid!, 'SIGKILL');
  await fin;
}

/** Replaces the module tables and the identity by plain IndexedDB calls. */
async function ecrireClub(page: Page, prefixe: string, parTable: number, nom: string) {
  await page.evaluate(
    ([base, tables, prefixe, parTable, nom]) =>
      new Promise<void>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const t = r.result.transaction([...tables, 'parametres'], 'readwrite');
          const maintenant = new Date().toISOString();
          for (const table of tables) {
            const magasin = t.objectStore(table);
            magasin.clear();
            for (let i = 0; i < parTable; i++) {
              magasin.put({
                id: `${prefixe}-${table}-${i}`,
                op_uuid: `op-${prefixe}-${table}-${i}`,
                version_enregistrement: 1,
                cree_le: maintenant,
                modifie_le: maintenant,
                est_exemple: false,
                est_formation: false,
                observations: `${prefixe} ${i}`,
              });
            }
          }
          t.objectStore('parametres').put({ cle: 'structure', valeur: { nomOrganisme: nom } });
          t.oncomplete = () => {
            r.result.close();
            ok();
          };
          t.onerror = () => ko(t.error);
        };
      }),
    [NOM_BASE, TABLES, prefixe, parTable, nom] as const,
  );
}

interface EtatClub {
  ids: Record<string, string[]>;
  nom: unknown;
  actions: string[];
}

async function lireClub(page: Page): Promise<EtatClub> {
  return await page.evaluate(
    ([base, tables]) =>
      new Promise<EtatClub>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const t = r.result.transaction([...tables, 'parametres', 'journal']);
          const etat: EtatClub = { ids: {}, nom: undefined, actions: [] };
          for (const table of tables) {
            const q = t.objectStore(table).getAllKeys();
            q.onsuccess = () => (etat.ids[table] = (q.result as string[]).sort());
          }
          const s = t.objectStore('parametres').get('structure');
          s.onsuccess = () => (etat.nom = s.result?.valeur?.nomOrganisme);
          const j = t.objectStore('journal').getAll();
          j.onsuccess = () => (etat.actions = j.result.map((e: { action: string }) => e.action));
          t.oncomplete = () => {
            r.result.close();
            ok(etat);
          };
          t.onerror = () => ko(t.error);
        };
      }),
    [NOM_BASE, TABLES] as const,
  );
}

let hote: HoteLance;
let premier: ChromiumLance | undefined;
let second: ChromiumLance | undefined;

beforeAll(async () => {
  hote = await demarrerHote();
}, 120000);

afterAll(async () => {
  for (const c of [premier, second]) {
    if (c && c.processus.exitCode === null && c.processus.signalCode === null) await tuer(c);
  }
  await hote?.arreter();
});

it('laisse le club tel qu’avant quand le navigateur est tué pendant la restauration', async () => {
  const profil = mkdtempSync(join(hote.dossierTemporaire, 'profil-'));
  premier = await lancerSurProfil(profil);
  const contexte = premier.navigateur.contexts()[0];
  const page = await ouvrirPageProprietaire(contexte, hote.url, 1280, 800);
  await page.setViewportSize({ width: 1280, height: 800 });

  // The club in the backup: 10 000 records and its own name.
  await ecrireClub(page, 'sauve', PAR_TABLE, 'AS Sauvegardée');
  await page.reload();
  await deverrouillerSiBesoin(page);
  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('btn-exporter-sauvegarde').click();
  await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
  await page.getByTestId('input-phrase-confirmation').fill(PHRASE);
  await page.getByTestId('confirmer-sauvegarde').click();
  await expect
    .poll(() => page.getByTestId('message-parametres').textContent(), { timeout: 120000 })
    .toContain('Sauvegarde chiffrée AES-256-GCM créée.');
  const fichier = fichiersSous(hote.dossierDocuments).find((f) => f.endsWith('.kalvor.json'));
  expect(fichier).toBeDefined();

  // The club as it is before the restore.
  await ecrireClub(page, 'actuel', 3, 'AS Actuelle');
  await page.reload();
  await deverrouillerSiBesoin(page);
  const avant = await lireClub(page);
  expect(avant.nom).toBe('AS Actuelle');
  expect(Object.values(avant.ids).map((ids) => ids.length)).toEqual([3, 3, 3, 3, 3]);

  // Each write the page asks of a module table is counted; at the chosen one
  // the page says so and the test kills the browser at once.
  await page.evaluate(
    ([tables, coupure]) => {
      let ecritures = 0;
      const compter = (nom: 'put' | 'add') => {
        const origine = IDBObjectStore.prototype[nom];
        IDBObjectStore.prototype[nom] = function (this: IDBObjectStore, ...args) {
          if (tables.includes(this.name) && ++ecritures === coupure) console.log('kalvor-coupure');
          return origine.apply(this, args as Parameters<typeof origine>);
        } as typeof origine;
      };
      compter('put');
      compter('add');
    },
    [TABLES, ECRITURE_COUPURE] as const,
  );
  const coupure = new Promise<void>((ok) =>
    page.on('console', (m) => {
      if (m.text() === 'kalvor-coupure') ok();
    }),
  );
  await page.getByTestId('bouton-parametres').click();
  // The settings screen loads on demand: its file input must be there first.
  await page.getByTestId('input-restaurer-sauvegarde').waitFor({ state: 'attached' });
  // The browser runs on this machine: it is handed the file's path, as a
  // file chooser would (the driver's own call copies the file over the wire).
  const cdp = await contexte.newCDPSession(page);
  const { root } = await cdp.send('DOM.getDocument');
  const { nodeId } = await cdp.send('DOM.querySelector', {
    nodeId: root.nodeId,
    selector: '[data-testid=input-restaurer-sauvegarde]',
  });
  await cdp.send('DOM.setFileInputFiles', {
    nodeId,
    files: [fichier!],
  });
  await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
  await page.getByTestId('confirmer-sauvegarde').click();
  await coupure;
  await tuer(premier);

  second = await lancerSurProfil(profil);
  const page2 = await second.navigateur.contexts()[0].newPage();
  await page2.goto(hote.url);
  // Read before anyone signs in: the sign-in journals an entry of its own.
  await page2.getByTestId('ecran-connexion').waitFor();
  const apres = await lireClub(page2);
  expect(apres).toEqual(avant);
  expect(apres.actions).not.toContain('RESTAURATION_SAUVEGARDE');
  await tuer(second);
}, 300000);
