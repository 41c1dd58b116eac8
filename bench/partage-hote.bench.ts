// The owner's synchronisation cycle through the real host, with 5 000
// records: the LAN server runs in the host (inside a network namespace made
// here, as for the team road), a collaborator session posts mutations over
// HTTP, and Chromium's own counters give the page's main-thread time: the
// growth of TaskDuration (every task of the page's main thread) over a window
// of cycles, divided by the cycles, so an upper bound; ScriptDuration, the
// share spent running script, is printed beside it. The idle window is the
// idle minute (30 cycles), taken after one garbage collection that clears
// what the set-up left. Also the snapshot bytes sent to the host during that
// minute. Prints figures; asserts nothing on time.
//
// Playwright drives the set-up, then lets go of the browser before the
// measure: while it is attached it records every request body on the page's
// thread, which for a 2.5 MB snapshot costs more than the cycle itself. The
// figures are read over a second debugging session, on a pipe, that records
// nothing else.
import { spawn, type ChildProcess } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Readable, Writable } from 'node:stream';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { expect, it } from 'vitest';
import { demarrerHote, DRAPEAUX_CHROMIUM, lancerChromium } from '../e2e/harness';
import { connecterLan } from '../e2e/connexion-lan';
import { creerSurTelephone, deposerDansBase, ouvrirPageProprietaire } from '../e2e/fiches-outils';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from '../e2e/reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const NOMBRE_FICHES = 5_000;
const FENETRE_CYCLES = 10;
const PERIODE_MS = 2000;
const CYCLES_MINUTE = 60000 / PERIODE_MS;

function joueur(i: number): Record<string, unknown> {
  const maintenant = new Date().toISOString();
  return {
    id: randomUUID(),
    op_uuid: randomUUID(),
    version_enregistrement: 1,
    cree_le: maintenant,
    modifie_le: maintenant,
    est_exemple: false,
    est_formation: false,
    code_joueur: `J-${i}`,
    date_arrivee: '2026-01-01',
    nom_surnom: `Joueur ${i}`,
    telephone_joueur: '+242 06 555 12 34',
    numero_maillot: (i % 99) + 1,
    buts_saison: i % 7,
  };
}

type AppelCdp = (
  methode: string,
  parametres?: Record<string, unknown>,
  session?: string,
) => Promise<Record<string, unknown>>;

interface ChromiumLance {
  processus: ChildProcess;
  port: number;
  dossier: string;
  cdp: AppelCdp;
}

/** Chromium with a debugging port (for Playwright) and a pipe (for the figures). */
async function lancerChromiumDouble(): Promise<ChromiumLance> {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-banc-chromium-'));
  const processus = spawn(
    process.env.KALVOR_CHROMIUM ?? '/usr/bin/chromium',
    [
      ...DRAPEAUX_CHROMIUM,
      '--remote-debugging-port=0',
      '--remote-debugging-pipe',
      `--user-data-dir=${dossier}`,
      '--window-size=1280,900',
      'about:blank',
    ],
    // Its own process group, so the helpers it starts stop with it.
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'], detached: true },
  );
  const fichierPort = join(dossier, 'DevToolsActivePort');
  // The file appears before its content: wait for a port number in it.
  const lirePort = () =>
    existsSync(fichierPort) ? Number(readFileSync(fichierPort, 'utf8').split('\n')[0]) : 0;
  for (let i = 0; i < 300 && !(lirePort() > 0); i++) await attendre(100);
  const port = lirePort();
  const ecriture = processus.stdio[3] as Writable;
  const lecture = processus.stdio[4] as Readable;
  const attente = new Map<number, (m: Record<string, unknown>) => void>();
  let tampon = '';
  lecture.on('data', (morceau: Buffer) => {
    tampon += morceau.toString('utf8');
    for (let fin = tampon.indexOf('\0'); fin >= 0; fin = tampon.indexOf('\0')) {
      const message = JSON.parse(tampon.slice(0, fin)) as Record<string, unknown>;
      tampon = tampon.slice(fin + 1);
      const rappel = attente.get(Number(message.id));
      if (rappel) {
        attente.delete(Number(message.id));
        rappel(message);
      }
    }
  });
  let numero = 0;
  const cdp: AppelCdp = (methode, parametres = {}, session) =>
    new Promise((ok, ko) => {
      const id = ++numero;
      attente.set(id, (m) =>
        m.error
          ? ko(new Error(JSON.stringify(m.error)))
          : ok((m.result ?? {}) as Record<string, unknown>),
      );
      ecriture.write(
        `${JSON.stringify({ id, method: methode, params: parametres, sessionId: session })}\0`,
      );
    });
  return { processus, port, dossier, cdp };
}

/** The page's main-thread time so far, all tasks and script alone, in ms. */
async function tempsTaches(
  cdp: AppelCdp,
  session: string,
): Promise<{ taches: number; script: number }> {
  const { metrics } = (await cdp('Performance.getMetrics', {}, session)) as {
    metrics: { name: string; value: number }[];
  };
  const ms = (nom: string) => (metrics.find((m) => m.name === nom)?.value ?? 0) * 1000;
  return { taches: ms('TaskDuration'), script: ms('ScriptDuration') };
}

/** Main-thread time per cycle between two readings. */
function parCycle(
  avant: { taches: number; script: number },
  apres: { taches: number; script: number },
  cycles: number,
): { taches: number; script: number } {
  return {
    taches: (apres.taches - avant.taches) / cycles,
    script: (apres.script - avant.script) / cycles,
  };
}

async function poster(
  chemin: string,
  corps: unknown,
  jeton = '',
): Promise<Record<string, unknown>> {
  const r = await fetch(`${URL_LAN}${chemin}`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      ...(jeton ? { Authorization: `Bearer ${jeton}` } : {}),
    },
    body: JSON.stringify(corps),
  });
  return (await r.json()) as Record<string, unknown>;
}

const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));

const BROUILLONS = 20;
const AGENT_ANDROID =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';
/** The phone's browser context: screen, Android agent, touch. */
const TELEPHONE = {
  viewport: { width: 390, height: 844 },
  userAgent: AGENT_ANDROID,
  isMobile: true,
  hasTouch: true,
};

/**
 * A phone in its own Chromium on the LAN address signs in as the bench's
 * operator with 20 drafts queued (their sends fail) and saves players from
 * the list; then the drafts go, another session changes a record five
 * times, and each change's refresh is timed from its fetch to the first
 * frame painted after the lists were laid.
 */
async function mesurerRafraichissementTelephone(jeton: string): Promise<{
  mediane: number;
  max: number;
  n: number;
}> {
  const navigateur = await lancerChromium();
  try {
    const contexte = await navigateur.newContext(TELEPHONE);
    const tel = await contexte.newPage();
    const maintenant = new Date().toISOString();
    const brouillons = Array.from({ length: BROUILLONS }, (_, i) => {
      const f = joueur(200000 + i);
      return {
        op_uuid: f.op_uuid,
        type: 'upsert',
        table: 'joueurs_quorvane',
        record: f,
        cree_le: maintenant,
      };
    });
    const bloques = brouillons.map((b) => String(b.op_uuid));
    await tel.route('**/api/wifi/mutate', (r) =>
      bloques.some((op) => (r.request().postData() ?? '').includes(op))
        ? r.abort('internetdisconnected')
        : r.continue(),
    );
    await tel.goto(`${URL_LAN}/`);
    await tel.evaluate(
      (file) => localStorage.setItem('kalvor-wifi-offline-queue', JSON.stringify(file)),
      brouillons,
    );
    await tel.getByTestId('onglet-connexion-directe').click();
    await tel.getByTestId('wifi-login-identifiant').fill('banc');
    await tel.getByTestId('wifi-login-mdp').fill('banc-essai');
    await tel.getByTestId('wifi-login-pin').fill('135790');
    await tel.getByTestId('btn-connexion-collaborateur-wifi').click();
    await tel.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 120000 });
    await tel.getByTestId('btn-nav-module1').click();
    await tel.getByTestId('module-module1').waitFor();
    await tel.evaluate(() => {
      const w = window as unknown as { __rafraichissements: number[] };
      w.__rafraichissements = [];
      new PerformanceObserver((liste) => {
        for (const e of liste.getEntries()) {
          if (e.name !== 'kalvor-rafraichissement-equipe') continue;
          requestAnimationFrame(() =>
            setTimeout(() => w.__rafraichissements.push(performance.now() - e.startTime), 0),
          );
        }
      }).observe({ type: 'measure' });
    });
    for (let i = 0; i < 7; i++) await creerSurTelephone(tel, `Mesure ${i}`, '1');
    // A phone whose drafts cannot leave reads no snapshot (it is offline as
    // far as it knows): the network comes back, the drafts go, and from then
    // each figure is the read that follows a change made by another session
    // (an unchanged snapshot answers 304 and lays nothing).
    await tel.unrouteAll();
    await expect
      .poll(async () => await tel.getByTestId('compteur-brouillons-wifi').count(), {
        timeout: 60000,
      })
      .toBe(0);
    const lire = () =>
      tel.evaluate(
        () => (window as unknown as { __rafraichissements: number[] }).__rafraichissements,
      );
    for (let i = 0; i < 5; i++) {
      const avant = (await lire()).length;
      const f = joueur(300000 + i);
      await poster(
        '/api/wifi/mutate',
        {
          op_uuid: f.op_uuid,
          type: 'upsert',
          table: 'joueurs_quorvane',
          record: f,
          cree_le: f.cree_le,
          force: false,
        },
        jeton,
      );
      await expect
        .poll(async () => (await lire()).length, { timeout: 30000, interval: 200 })
        .toBeGreaterThan(avant);
    }
    const durees = await lire();
    const tries = [...durees].sort((a, b) => a - b);
    return { mediane: tries[Math.floor(tries.length / 2)], max: tries.at(-1)!, n: tries.length };
  } finally {
    await navigateur.close();
  }
}

const CODES_PREMIER_ACCES = ['424210', '424211', '424212', '424213', '424214', '424215'];
/** The first three accesses run at full speed, the last three with the CPU slowed this much. */
const RALENTI_CPU = 4;
const ACCES_PAR_VITESSE = 3;

/**
 * A phone's first access with an invitation code, timed in the phone's page
 * from the press of the sign-in button to the home screen: the PIN and
 * password checks and the new hashes, four derivations of 600 000
 * iterations in a page without Web Crypto, and the sign-in itself. The last
 * accesses run with Chromium's CPU slowed as on a cheap phone.
 */
async function mesurerPremierAcces(): Promise<number[]> {
  const navigateur = await lancerChromium();
  const durees: number[] = [];
  try {
    for (const [i, code] of CODES_PREMIER_ACCES.entries()) {
      const contexte = await navigateur.newContext(TELEPHONE);
      const tel = await contexte.newPage();
      if (i >= ACCES_PAR_VITESSE) {
        const session = await contexte.newCDPSession(tel);
        await session.send('Emulation.setCPUThrottlingRate', { rate: RALENTI_CPU });
      }
      await tel.goto(`${URL_LAN}/rejoindre-equipe?invite=${code}`);
      expect(await tel.evaluate(() => window.isSecureContext)).toBe(false);
      await tel.getByTestId('btn-verifier-invitation-wifi').click();
      await tel.getByTestId('form-connexion-collaborateur').waitFor();
      await tel.getByTestId('wifi-login-mdp').fill(`acces-essai-${i}`);
      await tel.getByTestId('wifi-login-pin').fill('246810');
      await tel.getByTestId('wifi-new-mdp').fill(`nouveau-mdp-${i}`);
      await tel.getByTestId('wifi-new-mdp-confirm').fill(`nouveau-mdp-${i}`);
      await tel.getByTestId('wifi-new-pin').fill('975310');
      await tel.getByTestId('wifi-new-pin-confirm').fill('975310');
      await tel.evaluate(() => {
        const w = window as unknown as { __debut: number; __fin: number };
        document
          .querySelector('[data-testid="btn-connexion-collaborateur-wifi"]')!
          .addEventListener('click', () => (w.__debut = performance.now()), { capture: true });
        new MutationObserver((_, o) => {
          if (document.querySelector('[data-testid="ecran-accueil"]')) {
            w.__fin = performance.now();
            o.disconnect();
          }
        }).observe(document.body, { childList: true, subtree: true });
      });
      await tel.getByTestId('btn-connexion-collaborateur-wifi').click();
      await tel.getByTestId('ecran-accueil').waitFor({ timeout: 60000 });
      durees.push(
        await tel.evaluate(() => {
          const w = window as unknown as { __debut: number; __fin: number };
          return w.__fin - w.__debut;
        }),
      );
      await contexte.close();
    }
  } finally {
    await navigateur.close();
  }
  return durees;
}

if (!dansEspaceReseau()) {
  it('cycle de partage par l’hôte réel (espace réseau isolé)', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename, 'vitest.bench.config.ts');
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
} else {
  it('cycle de partage par l’hôte réel, 5 000 fiches', async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    const hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    const chromiumLance = await lancerChromiumDouble();
    const { cdp } = chromiumLance;
    try {
      const navigateur = await chromium.connectOverCDP(`http://127.0.0.1:${chromiumLance.port}`);
      const page = await ouvrirPageProprietaire(navigateur.contexts()[0], hote.url, 1280);
      const { empreinte } = await deposerDansBase(
        page,
        Array.from({ length: NOMBRE_FICHES }, (_, i) => joueur(i)),
        {
          identifiant: 'banc',
          nom_complet: 'Banc Essai',
          role: 'operateur',
          pin: '135790',
          motDePasse: 'banc-essai',
        },
      );
      for (const [i, code] of CODES_PREMIER_ACCES.entries()) {
        await deposerDansBase(page, [], {
          identifiant: `acces${i}`,
          nom_complet: `Accès Essai ${i}`,
          role: 'operateur',
          pin: '246810',
          motDePasse: `acces-essai-${i}`,
          codeInvitation: code,
        });
      }
      await page.reload();
      await page.getByTestId('kalvor-sidebar').waitFor();
      // Counts the snapshot text handed to the host, and the whole and
      // partial pushes. The bridge object is frozen, so the count is taken
      // on the request it sends.
      await page.evaluate(() => {
        const w = window as unknown as { __octetsSnapshot: number; __envois: number[] };
        w.__octetsSnapshot = 0;
        w.__envois = [0, 0];
        const origine = window.fetch.bind(window);
        window.fetch = (entree, init) => {
          const corps = init?.body;
          if (typeof corps === 'string') {
            const partiel = corps.startsWith('{"commande":"maj_snapshot_delta_wifi"');
            if (partiel || corps.startsWith('{"commande":"maj_snapshot_wifi"')) {
              w.__octetsSnapshot += corps.length;
              w.__envois[partiel ? 1 : 0]++;
            }
          }
          return origine(entree, init);
        };
      });
      await page.getByTestId('nav-equipe').click();
      await page.getByTestId('btn-toggle-wifi').click();
      await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });
      const adressePage = page.url();
      await navigateur.close();

      const { targetInfos } = (await cdp('Target.getTargets')) as {
        targetInfos: { targetId: string; type: string; url: string }[];
      };
      const cible = targetInfos.find((t) => t.type === 'page' && t.url === adressePage);
      expect(cible, JSON.stringify(targetInfos)).toBeDefined();
      const { sessionId } = (await cdp('Target.attachToTarget', {
        targetId: cible!.targetId,
        flatten: true,
      })) as { sessionId: string };
      await cdp('Performance.enable', {}, sessionId);
      const lire = async <T>(expression: string): Promise<T> => {
        const { result } = (await cdp(
          'Runtime.evaluate',
          { expression, returnByValue: true },
          sessionId,
        )) as { result: { value: T } };
        return result.value;
      };
      const octets = () => lire<number>('window.__octetsSnapshot');

      const connexion = await connecterLan(
        poster,
        'banc',
        empreinte('135790'),
        empreinte('banc-essai'),
        'Banc',
      );
      const jeton = String(connexion.token ?? '');
      expect(jeton).not.toBe('');
      await attendre(3 * PERIODE_MS);

      // The set-up (5 000 records written, a reload, the first whole
      // snapshot) leaves garbage the engine would collect during the first
      // windows, one major collection of tens of ms that belongs to no cycle.
      // Collected first, so each window bills the cycles with their own work
      // and their own garbage only.
      await cdp('HeapProfiler.collectGarbage', {}, sessionId);
      await attendre(PERIODE_MS);

      // Idle: nothing changes anywhere, for a minute.
      const octetsAvant = await octets();
      let t0 = await tempsTaches(cdp, sessionId);
      await attendre(CYCLES_MINUTE * PERIODE_MS);
      const inactif = parCycle(t0, await tempsTaches(cdp, sessionId), CYCLES_MINUTE);
      const octetsMinute = (await octets()) - octetsAvant;

      // One pulled change per cycle.
      const octetsAvantChangements = await octets();
      const envoisAvant = await lire<number[]>('window.__envois');
      t0 = await tempsTaches(cdp, sessionId);
      for (let i = 0; i < FENETRE_CYCLES; i++) {
        const f = joueur(100000 + i);
        await poster(
          '/api/wifi/mutate',
          {
            op_uuid: f.op_uuid,
            type: 'upsert',
            table: 'joueurs_quorvane',
            record: f,
            cree_le: f.cree_le,
            force: false,
          },
          jeton,
        );
        await attendre(PERIODE_MS);
      }
      const avecChangement = parCycle(t0, await tempsTaches(cdp, sessionId), FENETRE_CYCLES);
      // The counter proves the changes were pushed, so the figure above is a real cycle.
      expect(await octets()).toBeGreaterThan(octetsAvantChangements);
      const envois = await lire<number[]>('window.__envois');
      const [complets, partiels] = [envois[0] - envoisAvant[0], envois[1] - envoisAvant[1]];
      const octetsParCycle = ((await octets()) - octetsAvantChangements) / FENETRE_CYCLES;

      const rafraichissement = await mesurerRafraichissementTelephone(jeton);
      const acces = await mesurerPremierAcces();
      const mediane = (l: number[]): number =>
        [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
      const premiersAcces = acces.slice(0, ACCES_PAR_VITESSE);
      const premiersAccesRalentis = acces.slice(ACCES_PAR_VITESSE);

      console.log(
        [
          `partage (hôte réel, ${NOMBRE_FICHES} fiches) :`,
          `  cycle avec une modification tirée : ${avecChangement.taches.toFixed(1)} ms de fil principal (cible ≤ 50 ms), dont script ${avecChangement.script.toFixed(1)} ms ; envois : ${partiels} partiels, ${complets} complets, ${(octetsParCycle / 1000).toFixed(1)} ko par cycle`,
          `  cycle inactif : ${inactif.taches.toFixed(1)} ms de fil principal (cible ≤ 5 ms), dont script ${inactif.script.toFixed(1)} ms, sur ${CYCLES_MINUTE} cycles`,
          `  snapshot poussé en une minute inactive : ${octetsMinute} octets (cible 0)`,
          `  téléphone, premier accès (bouton → accueil, 4 dérivations sans Web Crypto) : ${premiersAcces.map((d) => d.toFixed(0)).join(', ')} ms, médiane ${mediane(premiersAcces).toFixed(0)} ms (cible ≤ 2 500 ms)`,
          `  téléphone, premier accès, processeur ralenti ${RALENTI_CPU}× : ${premiersAccesRalentis.map((d) => d.toFixed(0)).join(', ')} ms, médiane ${mediane(premiersAccesRalentis).toFixed(0)} ms (cible ≤ 3 000 ms), soit ${(mediane(premiersAccesRalentis) / mediane(premiersAcces)).toFixed(2)} × la vitesse pleine du même passage`,
          `  téléphone, rafraîchissement après l'envoi de ${BROUILLONS} brouillons (lecture + pose + liste repeinte) : médiane ${rafraichissement.mediane.toFixed(0)} ms, max ${rafraichissement.max.toFixed(0)} ms sur ${rafraichissement.n} (cible ≤ 250 ms)`,
        ].join('\n'),
      );
    } finally {
      const fin = new Promise((ok) => chromiumLance.processus.once('exit', ok));
      process.kill(-chromiumLance.processus.pid!, 'SIGKILL');
      await fin;
      rmSync(chromiumLance.dossier, { recursive: true, force: true, maxRetries: 10 });
      await hote.arreter();
    }
  });
}
