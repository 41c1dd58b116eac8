// Phones that poll an unchanged club download nothing: several phone pages
// (Android user agent, plain http on the LAN address) signed in to the real
// host, watched at their own network level for a minute, get only 304s with
// no body; a change one of them saves still reaches every other within two
// of their periods. Runs inside a network namespace the file sets up itself.
import { connecterLan } from './connexion-lan';
import { randomUUID } from 'node:crypto';
import { resolve } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PERIODE_COLLABORATEUR_MS } from '../web/sharing';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import {
  creerSurTelephone,
  deposerDansBase,
  deverrouillerSiBesoin,
  ouvrirPageProprietaire,
} from './fiches-outils';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const AGENT_ANDROID =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';
const TELEPHONES = 4;
const MINUTE_MS = 60000;
const COLLABORATEUR = {
  identifiant: 'awa',
  nom_complet: 'Awa Okemba',
  role: 'operateur',
  pin: '135790',
  motDePasse: 'terrain77',
};

interface LectureSnapshot {
  statut: number;
  octetsCorps: number;
}

interface Telephone {
  contexte: BrowserContext;
  page: Page;
  lectures: LectureSnapshot[];
}

async function sonder<T>(
  lire: () => Promise<T>,
  accepte: (v: T) => boolean,
  delaiMs = 15000,
): Promise<T> {
  const fin = Date.now() + delaiMs;
  let derniere = await lire();
  while (!accepte(derniere)) {
    if (Date.now() > fin)
      throw new Error(`Attente dépassée ; dernière valeur : ${JSON.stringify(derniere)}`);
    await new Promise((r) => setTimeout(r, 100));
    derniere = await lire();
  }
  return derniere;
}

async function poster(chemin: string, corps: unknown): Promise<Record<string, unknown>> {
  const r = await fetch(`${URL_LAN}${chemin}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(corps),
  });
  return (await r.json()) as Record<string, unknown>;
}

function joueur(nom: string): Record<string, unknown> {
  const maintenant = new Date().toISOString();
  return {
    id: randomUUID(),
    op_uuid: randomUUID(),
    version_enregistrement: 1,
    cree_le: maintenant,
    modifie_le: maintenant,
    est_exemple: false,
    est_formation: false,
    nom_surnom: nom,
    telephone_joueur: '+242 06 555 12 34',
    numero_maillot: 9,
    buts_saison: 1,
  };
}

let commandeHote: (commande: string, args: Record<string, unknown>) => Promise<void>;

if (!dansEspaceReseau()) {
  describe('rafraîchissement conditionnel des téléphones', () => {
    it('se déroule dans un espace réseau isolé', async () => {
      const r = await relancerDansEspaceReseau(import.meta.filename);
      expect(r.code, r.sortie.slice(-4000)).toBe(0);
    }, 900000);
  });
} else {
  let hote: HoteLance;
  let navigateur: Browser;

  beforeAll(async () => {
    hote = await demarrerHote({
      dossierWeb: process.env.KALVOR_E2E_DOSSIER_WEB
        ? resolve(process.env.KALVOR_E2E_DOSSIER_WEB)
        : undefined,
    });
    navigateur = await lancerChromium();
    // The host's own command route, as the owner's page calls it.
    commandeHote = async (commande, args) => {
      const r = await fetch(`http://127.0.0.1:${hote.port}/__hote/commande`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${hote.jeton}` },
        body: JSON.stringify({ commande, arguments: args }),
      });
      expect(((await r.json()) as { ok?: boolean }).ok).toBe(true);
    };
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  describe('rafraîchissement conditionnel des téléphones', () => {
    it('une minute sans changement ne transfère aucun snapshot ; un changement atteint chaque téléphone en deux périodes', async () => {
      const principal = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
      const { empreinte } = await deposerDansBase(
        principal,
        [joueur('Joueur Départ')],
        COLLABORATEUR,
      );
      await principal.reload();
      await deverrouillerSiBesoin(principal);
      await principal.getByTestId('nav-equipe').click();
      await principal.getByTestId('btn-toggle-wifi').click();
      await principal
        .getByTestId('badge-serveur-wifi')
        .getByText(URL_LAN)
        .waitFor({ timeout: 60000 });

      const telephones: Telephone[] = [];
      for (let i = 0; i < TELEPHONES; i++) {
        const connexion = await connecterLan(
          poster,
          COLLABORATEUR.identifiant,
          empreinte(COLLABORATEUR.pin),
          empreinte(COLLABORATEUR.motDePasse),
          `Téléphone ${i}`,
        );
        const token = String(connexion.token ?? '');
        expect(token, JSON.stringify(connexion)).toMatch(/^[0-9a-f]{64}$/);
        const contexte = await navigateur.newContext({
          viewport: { width: 360, height: 740 },
          userAgent: AGENT_ANDROID,
          isMobile: true,
          hasTouch: true,
        });
        // The session a sign-in on this phone would have left behind.
        await contexte.addInitScript((t) => {
          if (!sessionStorage.getItem('kalvor-wifi-secondary-token')) {
            sessionStorage.setItem('kalvor-wifi-secondary-token', t);
          }
        }, token);
        const page = await contexte.newPage();
        const telephone: Telephone = { contexte, page, lectures: [] };
        // What the page itself received for each snapshot read, body bytes
        // as they came over the wire.
        page.on('requestfinished', (requete) => {
          if (!requete.url().includes('/api/wifi/snapshot')) return;
          void (async () => {
            const reponse = await requete.response();
            const tailles = await requete.sizes();
            telephone.lectures.push({
              statut: reponse?.status() ?? 0,
              octetsCorps: tailles.responseBodySize,
            });
          })();
        });
        await page.goto(`${URL_LAN}/`);
        await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 30000 });
        await page.getByTestId('btn-nav-module1').click();
        await page.getByTestId('liste-module1').getByText('Joueur Départ').waitFor();
        telephones.push(telephone);
      }

      // Each phone has its copy and polls with its validator.
      for (const t of telephones) {
        await sonder(
          async () => t.lectures.at(-1)?.statut,
          (s) => s === 304,
        );
      }
      const depuis = telephones.map((t) => t.lectures.length);
      await new Promise((r) => setTimeout(r, MINUTE_MS));
      for (const [i, t] of telephones.entries()) {
        const minute = t.lectures.slice(depuis[i]);
        // A phone polls every period: a minute holds about fifteen reads.
        expect(minute.length).toBeGreaterThanOrEqual(10);
        expect(minute.filter((l) => l.statut !== 304)).toEqual([]);
        expect(minute.reduce((s, l) => s + l.octetsCorps, 0)).toBe(0);
      }

      // A change saved on one phone reaches every other one.
      await creerSurTelephone(telephones[0].page, 'Nouveau Venu', '4');
      const enregistre = Date.now();
      for (const t of telephones.slice(1)) {
        await sonder(
          () => t.page.getByTestId('liste-module1').getByText('Nouveau Venu').count(),
          (n) => n > 0,
          Math.max(0, enregistre + 2 * PERIODE_COLLABORATEUR_MS - Date.now()),
        );
      }
      // And the owner's store has it.
      await principal.getByTestId('nav-accueil').click();
      await sonder(
        () => principal.getByTestId('kpi-total-fiches').textContent(),
        (t) => t === '2',
      );

      // The principal set that change aside: the phone that made it says so
      // once, naming the record, and it reads at 320 px.
      const telephone = telephones[0].page;
      const op = await telephone.evaluate(() => {
        const ops = JSON.parse(
          localStorage.getItem('kalvor-wifi-ops-acceptees') ?? '[]',
        ) as string[];
        return ops.at(-1) ?? '';
      });
      expect(op).not.toBe('');
      const refus = [
        {
          op_uuid: op,
          table: 'joueurs_quorvane',
          fiche_id: 'x',
          libelle: 'Nouveau Venu',
          raison: 'conflit',
          horodatage: new Date().toISOString(),
        },
      ];
      await telephone.setViewportSize({ width: 320, height: 640 });
      await commandeHote('maj_snapshot_wifi', {
        snapshotJson: JSON.stringify({ refus_mutations: refus }),
      });
      const avis = telephone.getByTestId('avis-refus-wifi');
      await avis.waitFor({ timeout: 2 * PERIODE_COLLABORATEUR_MS + 2000 });
      expect(await avis.textContent()).toContain(
        "Votre modification de « Nouveau Venu » n'a pas été retenue par l'appareil maître : la fiche y avait été modifiée entre-temps. Ouvrez-la pour reprendre votre saisie.",
      );
      const boite = await avis.boundingBox();
      expect(boite!.x + boite!.width).toBeLessThanOrEqual(320);
      expect(
        await telephone.evaluate(() => document.documentElement.scrollWidth),
      ).toBeLessThanOrEqual(320);
      for (const t of telephones.slice(1)) {
        expect(await t.page.getByTestId('avis-refus-wifi').count()).toBe(0);
      }
      await telephone.getByTestId('btn-fermer-avis-refus-wifi').click();
      await sonder(
        () => avis.count(),
        (n) => n === 0,
      );
      // Published again in the next snapshots: not shown again.
      const lus = telephones[0].lectures.length;
      await commandeHote('maj_snapshot_wifi', {
        snapshotJson: JSON.stringify({ refus_mutations: refus }),
      });
      await sonder(
        async () => telephones[0].lectures.slice(lus).filter((l) => l.statut === 200).length,
        (n) => n > 0,
      );
      expect(await avis.count()).toBe(0);
      for (const t of telephones) await t.contexte.close();
    }, 240000);
  });
}
