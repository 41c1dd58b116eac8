// Starts the real host in browser mode on a free loopback port, with its
// folders in a temporary directory, and Debian's Chromium to drive it. A
// Windows build (a `.exe`) runs under Wine in the caller's WINEPREFIX; its
// loopback is this machine's, so the same Chromium drives it.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { chromium, type Browser } from 'playwright-core';

const RACINE = resolve(import.meta.dirname, '..');
const DELAI_DEMARRAGE_MS = 20000;
// Wine starts its server and loads the program first.
const DELAI_DEMARRAGE_WINE_MS = 120000;
const WINE_EXECUTER = join(RACINE, 'scripts', 'wine-executer.sh');
const DOSSIERS_UTILISATEUR_WINE =
  'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders';

export const DRAPEAUX_CHROMIUM = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface HoteLance {
  /** The printed link, with the secret: the first load trades it for a cookie. */
  url: string;
  /** The bare address, which shows nothing without that cookie. */
  adresse: string;
  jeton: string;
  port: number;
  dossierTemporaire: string;
  dossierDocuments: string;
  dossierDonnees: string;
  processus: ChildProcess;
  /** Stops the process; `conserver` keeps the folders for a restart. */
  arreter(options?: { conserver?: boolean }): Promise<void>;
}

export interface OptionsHote {
  /** Folder served instead of the carried files (a development build). */
  dossierWeb?: string;
  /** Extra environment for the host. */
  environnement?: Record<string, string>;
  /** Another build of the program (the test deployment's), else cheminBinaire(). */
  binaire?: string;
  /**
   * A restart of an earlier host: same folders, port and secret, so the
   * page keeps its origin (and its IndexedDB) and the server its state file.
   */
  reprise?: Pick<HoteLance, 'dossierTemporaire' | 'port' | 'jeton'>;
}

export async function portLibre(): Promise<number> {
  return await new Promise((ok, ko) => {
    const serveur = createServer();
    serveur.once('error', ko);
    serveur.listen(0, '127.0.0.1', () => {
      const adresse = serveur.address();
      const port = typeof adresse === 'object' && adresse ? adresse.port : 0;
      serveur.close(() => ok(port));
    });
  });
}

export function cheminBinaire(): string {
  return process.env.KALVOR_BINAIRE ?? join(RACINE, 'build', 'kalvor');
}

export function estProgrammeWindows(binaire: string): boolean {
  return binaire.toLowerCase().endsWith('.exe');
}

/** Sets one of the Wine user's folders, as a Windows path (%VARIABLES% allowed). */
async function definirDossierWine(valeur: string, cheminWindows: string): Promise<void> {
  await promisify(execFile)(
    'bash',
    [WINE_EXECUTER, 'reg', 'add', DOSSIERS_UTILISATEUR_WINE, '/f', '/t', 'REG_EXPAND_SZ'].concat([
      '/v',
      valeur,
      '/d',
      cheminWindows,
    ]),
    { env: process.env },
  );
}

/**
 * The Wine user's Documents and local application data, moved (as Windows
 * lets a user do) into the test's folders: the program finds them through
 * the known-folder API, and nothing of the test stays in the prefix.
 */
async function deplacerDossiersWine(documents: string, donnees: string): Promise<void> {
  if (!process.env.WINEPREFIX) throw new Error('WINEPREFIX absent : préfixe Wine requis');
  // Wine's Z: drive is the Linux root.
  await definirDossierWine('Personal', 'Z:' + documents.replaceAll('/', '\\'));
  await definirDossierWine('Local AppData', 'Z:' + donnees.replaceAll('/', '\\'));
}

async function retablirDossiersWine(): Promise<void> {
  await definirDossierWine('Personal', '%USERPROFILE%\\Documents');
  await definirDossierWine('Local AppData', '%USERPROFILE%\\AppData\\Local');
}

export async function demarrerHote(options: OptionsHote = {}): Promise<HoteLance> {
  const binaire = options.binaire ?? cheminBinaire();
  if (!existsSync(binaire)) {
    throw new Error(`Programme introuvable : ${binaire} (lancer make hote)`);
  }
  const dossierTemporaire =
    options.reprise?.dossierTemporaire ?? mkdtempSync(join(tmpdir(), 'kalvor-e2e-'));
  const dossierDocuments = join(dossierTemporaire, 'Documents');
  const dossierDonnees = join(dossierTemporaire, 'donnees');
  mkdirSync(dossierDocuments, { recursive: true });
  mkdirSync(dossierDonnees, { recursive: true });
  const jeton =
    options.reprise?.jeton ?? 'e2e' + Math.random().toString(16).slice(2).padEnd(16, '0');
  const port = options.reprise?.port ?? (await portLibre());
  const windows = estProgrammeWindows(binaire);
  const argumentsHote = ['--navigateur', '--port', String(port)];
  let environnement: NodeJS.ProcessEnv;
  if (windows) {
    // The Windows program finds its folders through the system, not the
    // environment; its page is the one it carries.
    if (!options.reprise) await deplacerDossiersWine(dossierDocuments, dossierDonnees);
    environnement = { ...process.env, KALVOR_JETON_IPC: jeton, ...options.environnement };
    delete environnement.XDG_DATA_HOME;
    delete environnement.XDG_DOCUMENTS_DIR;
  } else {
    const dossierWeb = options.dossierWeb ?? process.env.KALVOR_E2E_DOSSIER_WEB;
    environnement = {
      ...process.env,
      HOME: dossierTemporaire,
      XDG_DATA_HOME: dossierDonnees,
      XDG_DOCUMENTS_DIR: dossierDocuments,
      KALVOR_JETON_IPC: jeton,
      ...(dossierWeb ? { KALVOR_DOSSIER_WEB: dossierWeb } : {}),
      ...options.environnement,
    };
  }
  delete environnement.WAYLAND_DISPLAY;
  // The Windows program is stopped through its windows, which Wine draws on
  // the caller's (virtual) display; the Linux one must not open a window.
  if (!windows) delete environnement.DISPLAY;
  // wine-executer.sh replaces itself by Wine's loader, which becomes the
  // Windows process: the child's pid is the program's.
  const processus = windows
    ? spawn('bash', [WINE_EXECUTER, binaire, ...argumentsHote], {
        env: environnement,
        stdio: ['ignore', 'pipe', 'pipe'],
      })
    : spawn(binaire, argumentsHote, { env: environnement, stdio: ['ignore', 'pipe', 'pipe'] });
  let journalErreurs = '';
  processus.stderr?.on('data', (morceau: Buffer) => {
    journalErreurs = (journalErreurs + morceau.toString()).slice(-4000);
  });
  const url = await new Promise<string>((ok, ko) => {
    const minuterie = setTimeout(
      () => ko(new Error(`Le programme n'a pas annoncé son adresse.\n${journalErreurs}`)),
      windows ? DELAI_DEMARRAGE_WINE_MS : DELAI_DEMARRAGE_MS,
    );
    const lignes = createInterface({ input: processus.stdout! });
    lignes.on('line', (ligne) => {
      const trouve = /^KALVOR_URL=(\S+)/.exec(ligne);
      if (trouve) {
        clearTimeout(minuterie);
        ok(trouve[1]);
      }
    });
    processus.once('exit', (code) => {
      clearTimeout(minuterie);
      ko(new Error(`Le programme s'est arrêté (code ${code}).\n${journalErreurs}`));
    });
  });
  processus.stdout?.resume();
  const arreter = async (choix?: { conserver?: boolean }): Promise<void> => {
    if (processus.exitCode === null && processus.signalCode === null) {
      const fin = new Promise<void>((ok) => processus.once('exit', () => ok()));
      // Windows asks a GUI program to end with a close message to its
      // windows (taskkill without /F).
      if (windows) {
        await promisify(execFile)('bash', [WINE_EXECUTER, 'taskkill', '/im', basename(binaire)], {
          env: process.env,
        }).catch(() => undefined);
      } else {
        processus.kill('SIGTERM');
      }
      const minuterie = setTimeout(() => processus.kill('SIGKILL'), windows ? 15000 : 3000);
      await fin;
      clearTimeout(minuterie);
    }
    if (!choix?.conserver) {
      if (windows) await retablirDossiersWine();
      rmSync(dossierTemporaire, { recursive: true, force: true });
    }
  };
  return {
    url,
    adresse: `http://127.0.0.1:${port}/`,
    jeton,
    port,
    dossierTemporaire,
    dossierDocuments,
    dossierDonnees,
    processus,
    arreter,
  };
}

/** Chromium for the tests and benchmarks; `drapeaux` adds to the shared flags. */
export async function lancerChromium(drapeaux: readonly string[] = []): Promise<Browser> {
  return await chromium.launch({
    executablePath: process.env.KALVOR_CHROMIUM ?? '/usr/bin/chromium',
    args: [...DRAPEAUX_CHROMIUM, ...drapeaux],
  });
}
