// The host's copy of a club of 10 000 records, through the real host in
// browser mode. The host side: the atomic write (temporary file, flush,
// rename, previous copy kept) of the very copy the page sent, against a
// plain write of the same bytes in the same folder, and against that plain
// write flushed to disk, medians of 7 rounds (kalvor_mesures). The page
// side: Chromium's TaskDuration (every task of the page's main thread)
// between a change being handled and the host's copy of it landing, against
// the same counter over as long a quiet window. Figures only.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { CDPSession, Page } from 'playwright-core';
import { it } from 'vitest';
import { NOM_BASE, ouvrirPageProprietaire } from '../e2e/fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from '../e2e/harness';

const NOMBRE_FICHES = 10_000;
const TOURS = 3;
const MESURES = resolve(
  import.meta.dirname,
  '..',
  process.env.KALVOR_BUILD ?? 'build',
  'kalvor_mesures',
);

function cheminCopie(hote: HoteLance): string {
  return join(hote.dossierDonnees, 'KALVOR', 'com.kalvor.quorvane', 'copie-club', 'derniere.json');
}

function copieLue(hote: HoteLance): Record<string, unknown> | null {
  try {
    return JSON.parse(readFileSync(cheminCopie(hote), 'utf8')) as Record<string, unknown>;
  } catch {
    return null;
  }
}

async function attendre(condition: () => boolean, delaiMs = 60000): Promise<void> {
  const fin = Date.now() + delaiMs;
  while (!condition()) {
    if (Date.now() > fin) throw new Error('attente trop longue');
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

async function tempsTaches(cdp: CDPSession): Promise<number> {
  const { metrics } = (await cdp.send('Performance.getMetrics')) as {
    metrics: { name: string; value: number }[];
  };
  return (metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0) * 1000;
}

async function remplir(page: Page): Promise<void> {
  await page.evaluate(
    ([base, nombre]) =>
      new Promise<void>((ok, ko) => {
        const requete = indexedDB.open(base);
        requete.onsuccess = () => {
          const tx = requete.result.transaction('joueurs_quorvane', 'readwrite');
          const table = tx.objectStore('joueurs_quorvane');
          for (let i = 0; i < nombre; i += 1) {
            const instant = new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString();
            table.put({
              id: `bench-${i}`,
              op_uuid: `op-bench-${i}`,
              version_enregistrement: 1,
              cree_le: instant,
              modifie_le: instant,
              est_exemple: false,
              est_formation: false,
              code_joueur: `JOU-2026-${String(i).padStart(4, '0')}`,
              nom_surnom: `Joueur ${i} « Surnom »`,
              telephone_joueur: `+242 06 ${String(i).padStart(7, '0')}`,
              poste_terrain: 'Milieu récupérateur',
              numero_maillot: i % 99,
              buts_saison: i % 17,
              statut: 'Titulaire apte',
              observations: 'Pointure 42, quartier Moungali',
            });
          }
          tx.oncomplete = () => {
            requete.result.close();
            ok();
          };
          tx.onerror = () => ko(tx.error);
        };
        requete.onerror = () => ko(requete.error);
      }),
    [NOM_BASE, NOMBRE_FICHES] as const,
  );
}

const mediane = (v: number[]): number => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

it('mesure la copie du club gardée par l’hôte, 10 000 fiches', async () => {
  const hote = await demarrerHote();
  const navigateur = await lancerChromium();
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-banc-copie-'));
  try {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
    await remplir(page);
    await page.getByTestId('bouton-parametres').click();
    const nom = page.getByTestId('param-nom-org');
    const renommer = async (texte: string): Promise<void> => {
      await nom.fill(texte);
      await page.getByTestId('btn-sauver-structure').click();
    };
    // The raw writes above bypass the store's watch: a change through the
    // store makes the first copy of the whole club.
    await renommer('Banc copie 0');
    await attendre(() => {
      const c = copieLue(hote);
      const s = c?.sauvegarde as Record<string, unknown[]> | undefined;
      return c?.club_nom === 'Banc copie 0' && (s?.joueurs_quorvane?.length ?? 0) >= NOMBRE_FICHES;
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');

    const parCopie: number[] = [];
    const repos: number[] = [];
    for (let tour = 1; tour <= TOURS; tour += 1) {
      await renommer(`Banc copie ${tour}`);
      // The change's own work (the form, the store write) is over.
      await page.waitForTimeout(300);
      const debut = await tempsTaches(cdp);
      const t0 = Date.now();
      await attendre(() => copieLue(hote)?.club_nom === `Banc copie ${tour}`);
      const duree = Date.now() - t0;
      parCopie.push((await tempsTaches(cdp)) - debut);
      const avantRepos = await tempsTaches(cdp);
      await page.waitForTimeout(duree);
      repos.push((await tempsTaches(cdp)) - avantRepos);
    }

    copyFileSync(cheminCopie(hote), join(dossier, 'copie.json'));
    const [octets, copie, simple, simpleVidee] = execFileSync(MESURES, [
      'copie-club',
      join(dossier, 'copie.json'),
      join(dossier, 'essais'),
    ])
      .toString()
      .trim()
      .split(' ')
      .map(Number);
    const mo = (octets / 1024 / 1024).toFixed(1);
    console.log(
      `copie-club | écriture de la copie de ${NOMBRE_FICHES} fiches (${mo} Mo) par l’hôte | ${(copie * 1000).toFixed(1)} ms ; écriture simple ${(simple * 1000).toFixed(1)} ms : rapport ${(copie / simple).toFixed(2)} (cible ≤ 1,5) ; écriture simple vidée sur disque ${(simpleVidee * 1000).toFixed(1)} ms : rapport ${(copie / simpleVidee).toFixed(2)}`,
    );
    console.log(
      `copie-club | fil principal de la page par copie de ${NOMBRE_FICHES} fiches (ouvrier) | médiane ${mediane(parCopie).toFixed(1)} ms, au repos sur la même durée ${mediane(repos).toFixed(1)} ms (cible ≤ 16 ms) ; taille ${statSync(cheminCopie(hote)).size} octets`,
    );
  } finally {
    await navigateur.close();
    await hote.arreter();
    rmSync(dossier, { recursive: true, force: true });
  }
});
