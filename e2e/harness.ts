// Starts the real host in browser mode on a free loopback port, with its
// folders in a temporary directory, and Debian's Chromium to drive it.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, type Browser } from 'playwright-core';

const RACINE = resolve(import.meta.dirname, '..');
const DELAI_DEMARRAGE_MS = 20000;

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
  const dossierWeb = options.dossierWeb ?? process.env.KALVOR_E2E_DOSSIER_WEB;
  const environnement: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: dossierTemporaire,
    XDG_DATA_HOME: dossierDonnees,
    XDG_DOCUMENTS_DIR: dossierDocuments,
    KALVOR_JETON_IPC: jeton,
    ...(dossierWeb ? { KALVOR_DOSSIER_WEB: dossierWeb } : {}),
    ...options.environnement,
  };
  delete environnement.DISPLAY;
  delete environnement.WAYLAND_DISPLAY;
  const processus = spawn(binaire, ['--navigateur', '--port', String(port)], {
    env: environnement,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let journalErreurs = '';
  processus.stderr?.on('data', (morceau: Buffer) => {
    journalErreurs = (journalErreurs + morceau.toString()).slice(-4000);
  });
  const url = await new Promise<string>((ok, ko) => {
    const minuterie = setTimeout(
      () => ko(new Error(`Le programme n'a pas annoncé son adresse.\n${journalErreurs}`)),
      DELAI_DEMARRAGE_MS,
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
      processus.kill('SIGTERM');
      const minuterie = setTimeout(() => processus.kill('SIGKILL'), 3000);
      await fin;
      clearTimeout(minuterie);
    }
    if (!choix?.conserver) rmSync(dossierTemporaire, { recursive: true, force: true });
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
