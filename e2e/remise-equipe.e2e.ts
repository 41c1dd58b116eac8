// The hand-off of a phone's changes from the LAN server to the owner's
// store, cut at awkward points. The owner's Chromium (a profile on disk, so
// its IndexedDB outlives a close) shares the club through the real host in
// browser mode; a phone's client, as plain HTTP calls to the LAN API on the
// namespace's LAN address, creates and deletes players. Over several
// rounds the owner's browser is closed, a pull is made whose answer nobody
// reads, or the host is killed (SIGKILL) at a random moment, and everything
// is started again. At the end every change the server answered 200 is in
// the owner's store exactly once: the records and the journal say so.
// Runs inside a network namespace the file sets up itself.
import { connecterLan } from './connexion-lan';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { deposerDansBase, deverrouillerSiBesoin, ouvrirPageProprietaire } from './fiches-outils';
import { demarrerHote, DRAPEAUX_CHROMIUM, type HoteLance } from './harness';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const NOM_BASE = 'kalvor_com_kalvor_quorvane';
const JOUEURS = 'joueurs_quorvane';
const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const COLLABORATEUR = {
  identifiant: 'awa',
  nom_complet: 'Awa Okemba',
  role: 'gestionnaire',
  pin: '135790',
  motDePasse: 'depart1',
};
const TOURS = 9;
const CREATIONS_PAR_TOUR = 12;
const SUPPRESSIONS_PAR_TOUR = 2;
/** A cut falls anywhere from the phone's first change to a period after its last. */
const FENETRE_COUPURE_MS = 2500;

async function sonder<T>(
  lire: () => Promise<T>,
  accepte: (v: T) => boolean,
  delaiMs = 20000,
): Promise<T> {
  const fin = Date.now() + delaiMs;
  let derniere = await lire();
  while (!accepte(derniere)) {
    if (Date.now() > fin) {
      throw new Error(`Attente dépassée ; dernière valeur : ${JSON.stringify(derniere)}`);
    }
    await new Promise((r) => setTimeout(r, 150));
    derniere = await lire();
  }
  return derniere;
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function lireStore(page: Page, store: string): Promise<Record<string, unknown>[]> {
  return await page.evaluate(
    ([base, nom]) =>
      new Promise<Record<string, unknown>[]>((ok, ko) => {
        const requete = indexedDB.open(base);
        requete.onerror = () => ko(requete.error);
        requete.onsuccess = () => {
          const lecture = requete.result.transaction(nom).objectStore(nom).getAll();
          lecture.onsuccess = () => {
            requete.result.close();
            ok(lecture.result as Record<string, unknown>[]);
          };
          lecture.onerror = () => ko(lecture.error);
        };
      }),
    [NOM_BASE, store] as const,
  );
}

/** One call of the LAN API as the phone's client makes it; 0 when no answer came. */
async function appelLan(
  chemin: string,
  corps: unknown,
  jeton?: string,
): Promise<{ statut: number; json: Record<string, unknown> }> {
  try {
    const r = await fetch(`${URL_LAN}${chemin}`, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        ...(jeton ? { Authorization: `Bearer ${jeton}` } : {}),
      },
      body: JSON.stringify(corps),
      signal: AbortSignal.timeout(5000),
    });
    const texte = await r.text();
    return { statut: r.status, json: texte ? (JSON.parse(texte) as Record<string, unknown>) : {} };
  } catch {
    return { statut: 0, json: {} };
  }
}

if (!dansEspaceReseau()) {
  describe('remise des modifications équipe', () => {
    it('se déroule dans un espace réseau isolé', async () => {
      const r = await relancerDansEspaceReseau(import.meta.filename);
      expect(r.code, r.sortie.slice(-4000)).toBe(0);
    }, 900000);
  });
} else {
  let hote: HoteLance;
  let profil: string;
  let contexte: BrowserContext | null = null;
  let page: Page;
  let jetonTel = '';
  let empreinte: (texte: string) => string;
  let resumeSeul = 0;
  let relances = 0;

  /** The owner's browser on its profile, on the page the host serves, unlocked. */
  async function ouvrirNavigateur(): Promise<Page> {
    contexte = await chromium.launchPersistentContext(profil, {
      executablePath: process.env.KALVOR_CHROMIUM ?? '/usr/bin/chromium',
      args: DRAPEAUX_CHROMIUM,
      viewport: { width: 1280, height: 900 },
    });
    const p = contexte.pages()[0] ?? (await contexte.newPage());
    await p.goto(hote.url);
    await deverrouillerSiBesoin(p);
    return p;
  }

  async function fermerNavigateur(): Promise<void> {
    await contexte?.close();
    contexte = null;
  }

  /**
   * The team screen with sharing on: resumed by itself after a restart of
   * the host, adopted after a reload; the toggle only when neither came.
   */
  async function assurerPartage(p: Page, apresRedemarrage: boolean): Promise<void> {
    await p.getByTestId('nav-equipe').click();
    const badge = p.getByTestId('badge-serveur-wifi');
    await badge.waitFor();
    const actif = await sonder(
      async () => (await badge.textContent()) ?? '',
      (t) => t.startsWith('Actif'),
      6000,
    ).catch(() => null);
    if (actif === null) {
      await p.getByTestId('btn-toggle-wifi').click();
      await sonder(
        async () => (await badge.textContent()) ?? '',
        (t) => t.startsWith('Actif'),
      );
    } else if (apresRedemarrage && actif.includes('repris au démarrage')) {
      resumeSeul++;
    }
    if (apresRedemarrage) relances++;
  }

  async function connecterTelephone(): Promise<string> {
    const r = await connecterLan(
      async (c, b) => (await appelLan(c, b)).json,
      COLLABORATEUR.identifiant,
      empreinte(COLLABORATEUR.pin),
      empreinte(COLLABORATEUR.motDePasse),
      'Téléphone / Tablette Android',
    );
    expect(String(r.token ?? ''), JSON.stringify(r)).toMatch(/^[0-9a-f]{64}$/);
    return String(r.token);
  }

  async function redemarrerHote(): Promise<void> {
    const reprise = {
      dossierTemporaire: hote.dossierTemporaire,
      port: hote.port,
      jeton: hote.jeton,
    };
    hote = await demarrerHote({ reprise });
  }

  /** Kills the host outright: nothing flushed, no answer finished. */
  async function tuerHote(): Promise<void> {
    const fin = new Promise((ok) => hote.processus.once('exit', ok));
    hote.processus.kill('SIGKILL');
    await fin;
  }

  /** A pull made on the page's behalf whose answer is never read or stored. */
  async function tirageNonLu(): Promise<void> {
    await fetch(`http://127.0.0.1:${hote.port}/__hote/commande`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${hote.jeton}` },
      body: JSON.stringify({ commande: 'tirer_mutations_wifi', arguments: {} }),
    }).catch(() => undefined);
  }

  beforeAll(async () => {
    hote = await demarrerHote();
    profil = mkdtempSync(join(tmpdir(), 'kalvor-remise-profil-'));
  });

  afterAll(async () => {
    await fermerNavigateur().catch(() => undefined);
    await hote?.arreter();
    if (profil) rmSync(profil, { recursive: true, force: true });
  });

  describe('remise des modifications équipe', () => {
    it("chaque modification acceptée arrive une fois, malgré les coupures entre le tirage et l'enregistrement", async () => {
      contexte = await chromium.launchPersistentContext(profil, {
        executablePath: process.env.KALVOR_CHROMIUM ?? '/usr/bin/chromium',
        args: DRAPEAUX_CHROMIUM,
        viewport: { width: 1280, height: 900 },
      });
      page = await ouvrirPageProprietaire(contexte, hote.url, 1280);
      ({ empreinte } = await deposerDansBase(page, [], COLLABORATEUR));
      await page.reload();
      await deverrouillerSiBesoin(page);
      await assurerPartage(page, false);
      await sonder(
        async () => (await page.getByTestId('badge-serveur-wifi').textContent()) ?? '',
        (t) => t.includes(URL_LAN),
      );
      jetonTel = await connecterTelephone();

      const creees: string[] = [];
      const supprimees: string[] = [];
      const refusees: number[] = [];
      let numero = 0;
      const envoyer = async (mutation: Record<string, unknown>): Promise<boolean> => {
        let r = await appelLan('/api/wifi/mutate', mutation, jetonTel);
        if (r.statut === 401) {
          jetonTel = await connecterTelephone();
          r = await appelLan('/api/wifi/mutate', mutation, jetonTel);
        }
        if (r.statut !== 200) refusees.push(r.statut);
        return r.statut === 200;
      };
      const creer = async (tour: number): Promise<void> => {
        const id = `tel-${tour}-${++numero}`;
        const ok = await envoyer({
          op_uuid: crypto.randomUUID(),
          type: 'upsert',
          table: JOUEURS,
          record: { id, nom_surnom: `Joueur ${id}`, numero_maillot: numero % 99 },
          cree_le: new Date().toISOString(),
        });
        if (ok) creees.push(id);
      };
      const supprimer = async (): Promise<void> => {
        const candidates = creees.filter((id) => !supprimees.includes(id));
        const id = candidates[Math.floor(Math.random() * candidates.length)];
        if (!id) return;
        const ok = await envoyer({
          op_uuid: crypto.randomUUID(),
          type: 'delete',
          table: JOUEURS,
          id,
        });
        if (ok) supprimees.push(id);
      };
      const envoyerTour = async (tour: number): Promise<void> => {
        for (let i = 0; i < CREATIONS_PAR_TOUR; i++) {
          await creer(tour);
          await pause(Math.random() * 120);
        }
        for (let i = 0; i < SUPPRESSIONS_PAR_TOUR; i++) await supprimer();
      };

      for (let tour = 0; tour < TOURS; tour++) {
        const coupure = tour % 3;
        if (coupure === 0) {
          // The owner closes the browser while its cycle takes the changes.
          const envoi = envoyerTour(tour);
          await pause(Math.random() * FENETRE_COUPURE_MS);
          await fermerNavigateur();
          await envoi;
          page = await ouvrirNavigateur();
          await assurerPartage(page, false);
        } else if (coupure === 1) {
          // The page pulled, then died before its inbox held the batch.
          await fermerNavigateur();
          await envoyerTour(tour);
          await tirageNonLu();
          page = await ouvrirNavigateur();
          await assurerPartage(page, false);
        } else {
          // The host is killed at a random moment of the hand-off.
          const envoi = envoyerTour(tour);
          await pause(Math.random() * FENETRE_COUPURE_MS);
          await tuerHote();
          await envoi;
          await fermerNavigateur();
          await redemarrerHote();
          page = await ouvrirNavigateur();
          await assurerPartage(page, true);
        }
      }
      expect(creees.length).toBeGreaterThan(TOURS * CREATIONS_PAR_TOUR * 0.5);

      // Everything accepted reaches the store; nothing comes twice.
      const attendues = new Set(creees.filter((id) => !supprimees.includes(id)));
      const surTelephone = (f: Record<string, unknown>) => String(f.id).startsWith('tel-');
      await sonder(
        async () => (await lireStore(page, JOUEURS)).filter(surTelephone).map((f) => f.id),
        (ids) => ids.length === attendues.size && ids.every((id) => attendues.has(String(id))),
        30000,
      ).catch(() => undefined);
      const fiches = (await lireStore(page, JOUEURS)).filter(surTelephone);
      const manquantes = [...attendues].filter((id) => !fiches.some((f) => f.id === id));
      const enTrop = fiches.filter((f) => !attendues.has(String(f.id))).map((f) => f.id);
      expect({ manquantes, enTrop }).toEqual({ manquantes: [], enTrop: [] });
      for (const f of fiches) expect(f.version_enregistrement, String(f.id)).toBe(1);

      const journal = await lireStore(page, 'journal');
      const creations = new Map<string, number>();
      for (const e of journal) {
        if (e.action === 'CREATION' && e.utilisateur === COLLABORATEUR.identifiant) {
          creations.set(String(e.cible), (creations.get(String(e.cible)) ?? 0) + 1);
        }
      }
      const horsCompte = creees.filter((id) => creations.get(`${JOUEURS}:${id}`) !== 1);
      expect(horsCompte).toEqual([]);
      expect(creations.size).toBe(creees.length);
      const suppressionsJournal = journal.filter(
        (e) => e.action === 'SUPPRESSION_GROUPEE' && e.utilisateur === COLLABORATEUR.identifiant,
      );
      expect(suppressionsJournal).toHaveLength(supprimees.length);
      expect(journal.filter((e) => e.action === 'MODIFICATION' && e.utilisateur === 'awa')).toEqual(
        [],
      );
      console.log(
        `remise : ${creees.length} créations et ${supprimees.length} suppressions acceptées, ` +
          `${refusees.length} sans réponse 200, ${relances} redémarrages de l'hôte ` +
          `(${resumeSeul} avec reprise du partage par elle-même)`,
      );
    }, 600000);

    it('le partage reprend seul au démarrage suivant, annoncé dans le badge', () => {
      expect(relances).toBeGreaterThan(0);
      expect(resumeSeul).toBe(relances);
    });
  });
}
