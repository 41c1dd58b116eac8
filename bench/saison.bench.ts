// Home with the season board at scale, in Chromium against the real host,
// with 10 000 records, against the home as it was before the board (the page
// of the commit before it, built in the same run and served by the same
// host): from the PIN's acceptance on a reloaded page to the last figure
// painted (every record read), and from the side bar's "Accueil" after a
// module (records kept).
// Prints figures; asserts no time.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { deverrouillerSiBesoin, ouvrirModule, ouvrirPageProprietaire } from '../e2e/fiches-outils';
import { demarrerHote, lancerChromium } from '../e2e/harness';
import { completerDocumentMatch, SCHEMAS_TACTIQUES } from '../web/documents';
import { ChargeurPdf, rendrePdfBase64 } from '../web/documents/pdf/rendu-pdf';
import { ecrireCalendrierIcs, evenementsAVenir } from '../web/screens/accueil/calendrier-ics';
import { STRUCTURE_DEFAUT } from '../web/types';

const RACINE = resolve(import.meta.dirname, '..');
const NOMBRE_FICHES = 10_000;
const OUVERTURES = 7;
const FROIDES = 3;
const NOM_BASE = 'kalvor_com_kalvor_quorvane';
const FICHIER_TABLEAU = 'web/screens/accueil/tableau-saison.tsx';

const mediane = (t: number[]) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)] ?? 0;

/** The page as it stood on `commit`, built with this checkout's packages. */
function construirePage(commit: string | null): string {
  const sortie = mkdtempSync(join(tmpdir(), 'kalvor-bench-saison-web-'));
  let racine = RACINE;
  let source: string | null = null;
  if (commit) {
    source = mkdtempSync(join(tmpdir(), 'kalvor-bench-saison-src-'));
    execFileSync('bash', ['-c', `git -C "${RACINE}" archive "${commit}" | tar -x -C "${source}"`]);
    symlinkSync(join(RACINE, 'node_modules'), join(source, 'node_modules'));
    racine = source;
  }
  execFileSync('npx', ['vite', 'build', '--logLevel', 'silent', '--outDir', sortie], {
    cwd: racine,
    env: { ...process.env, NODE_ENV: 'production' },
  });
  if (source) rmSync(source, { recursive: true, force: true });
  return sortie;
}

/** The commit just before the season board was added. */
function commitReference(): string {
  const ajouts = execFileSync(
    'git',
    ['-C', RACINE, 'log', '--diff-filter=A', '--format=%H', '--', FICHIER_TABLEAU],
    { encoding: 'utf8' },
  )
    .trim()
    .split('\n');
  const premier = ajouts.at(-1);
  if (!premier) throw new Error(`${FICHIER_TABLEAU} absent de l'historique`);
  return `${premier}^`;
}

/** 2 000 records in each module, written past the store as the other benchmarks do. */
async function deposer(page: Page): Promise<void> {
  await page.evaluate(
    ([base, nombre]) =>
      new Promise<void>((ok, ko) => {
        const tables = [
          'joueurs_quorvane',
          'matchs_tournois_foot',
          'seances_entrainement_foot',
          'materiel_quorvane',
          'caisse_quorvane',
        ];
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const tx = r.result.transaction(tables, 'readwrite');
          const parTable = nombre / tables.length;
          const date = (i: number) =>
            `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/2026`;
          tables.forEach((table, t) => {
            const magasin = tx.objectStore(table);
            for (let i = 0; i < parTable; i += 1) {
              const instant = new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString();
              const valeurs: Record<string, unknown>[] = [
                {
                  nom_surnom: `Joueur ${i}`,
                  numero_maillot: i % 99,
                  buts_saison: i % 17,
                  statut: ['Titulaire apte', 'Blessé / Repos', 'Suspendu (cartons)'][i % 3],
                },
                {
                  date_match: date(i),
                  adversaire_nom: `Équipe ${i}`,
                  buts_pour: i % 4,
                  buts_contre: i % 3,
                  statut: ['Victoire', 'Match nul', 'Qualification TAB', 'À disputer', 'Défaite'][
                    i % 5
                  ],
                },
                {
                  date_seance: date(i),
                  joueurs_presents: i % 22,
                  horaire_terrain: '16h30 · Terrain',
                  statut: ['Effectuée', 'Programmée'][i % 2],
                },
                {
                  designation_lot: `Lot ${i}`,
                  quantite_bon_etat: i % 9,
                  statut: ['Complet & Propre', 'À renouveler'][i % 2],
                },
                {
                  contributeur_poste: `Contributeur ${i}`,
                  rubrique_club: ['Cotisation eau & transport', 'Achat ballons / pharmacie'][i % 2],
                  mode_collecte: 'Espèces main propre',
                  montant_attendu: 1000,
                  montant_verse: 1000,
                  statut: 'Encaissé / Payé',
                },
              ];
              const v = valeurs[t] as Record<string, unknown>;
              magasin.put({
                id: `bench-${t}-${i}`,
                op_uuid: `op-bench-${t}-${i}`,
                version_enregistrement: 1,
                cree_le: instant,
                modifie_le: instant,
                est_exemple: false,
                est_formation: false,
                ...v,
                cle_tri_defaut: i,
                cle_indicateurs: [0, 0, v.statut],
              });
            }
          });
          tx.oncomplete = () => {
            r.result.close();
            ok();
          };
          tx.onerror = () => ko(tx.error);
        };
      }),
    [NOM_BASE, NOMBRE_FICHES] as const,
  );
}

/**
 * From the "Accueil" press to the frame after the last figure: the total
 * count, and the season board when the page has one.
 */
async function ouvrirAccueil(page: Page, avecTableau: boolean): Promise<number> {
  return await page.evaluate(
    ([nombre, tableau]) =>
      new Promise<number>((ok) => {
        const debut = performance.now();
        const fini = () =>
          document
            .querySelector('[data-testid="kpi-total-fiches"]')
            ?.textContent?.replace(/\D/g, '') === String(nombre) &&
          (!tableau || document.querySelector('[data-testid="tableau-saison"]') !== null);
        const observateur = new MutationObserver(() => {
          if (!fini()) return;
          observateur.disconnect();
          requestAnimationFrame(() => setTimeout(() => ok(performance.now() - debut), 0));
        });
        observateur.observe(document.body, { childList: true, subtree: true, characterData: true });
        document.querySelector<HTMLElement>('[data-testid="nav-accueil"]')?.click();
      }),
    [NOMBRE_FICHES, avecTableau] as const,
  );
}

/**
 * A cold opening: the page reloaded (nothing kept), the PIN given, from the
 * PIN's acceptance to the frame after the last figure of Home.
 */
async function ouvrirApresPin(
  contexte: BrowserContext,
  url: string,
  avecTableau: boolean,
): Promise<number> {
  // A new page has no session storage: it opens on the PIN screen.
  const page = await contexte.newPage();
  await page.goto(url);
  await page.getByTestId('login-pin').waitFor();
  await page.evaluate(
    ([nombre, tableau]) => {
      const fini = () =>
        document
          .querySelector('[data-testid="kpi-total-fiches"]')
          ?.textContent?.replace(/\D/g, '') === String(nombre) &&
        (!tableau || document.querySelector('[data-testid="tableau-saison"]') !== null);
      const fenetre = window as unknown as { kalvorFinAccueil?: number };
      const observateur = new MutationObserver(() => {
        if (!fini()) return;
        observateur.disconnect();
        requestAnimationFrame(() =>
          setTimeout(() => (fenetre.kalvorFinAccueil = performance.now()), 0),
        );
      });
      observateur.observe(document.body, { childList: true, subtree: true, characterData: true });
    },
    [NOMBRE_FICHES, avecTableau] as const,
  );
  await deverrouillerSiBesoin(page);
  await page.waitForFunction(
    () => (window as unknown as { kalvorFinAccueil?: number }).kalvorFinAccueil !== undefined,
    undefined,
    { timeout: 60_000 },
  );
  const temps = await page.evaluate(() => {
    const [pin] = performance.getEntriesByName('kalvor-pin-verifie');
    const fin = (window as unknown as { kalvorFinAccueil: number }).kalvorFinAccueil;
    return fin - (pin?.startTime ?? 0);
  });
  await page.close();
  return temps;
}

async function mesurer(
  dossierWeb: string,
  avecTableau: boolean,
): Promise<{ froides: number[]; chaudes: number[] }> {
  const hote = await demarrerHote({ dossierWeb });
  const navigateur = await lancerChromium();
  try {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
    await deposer(page);
    const froides: number[] = [];
    for (let n = 0; n < FROIDES; n += 1) {
      froides.push(await ouvrirApresPin(page.context(), hote.url, avecTableau));
    }
    const chaudes: number[] = [];
    for (let n = 0; n < OUVERTURES; n += 1) {
      await ouvrirModule(page, 'module1');
      chaudes.push(await ouvrirAccueil(page, avecTableau));
    }
    return { froides, chaudes };
  } finally {
    await navigateur.close();
    await hote.arreter();
  }
}

it('mesure l’ouverture de l’accueil avec le tableau de la saison (10 000 fiches)', async () => {
  const reference = commitReference();
  const pageActuelle = construirePage(null);
  const pageReference = construirePage(reference);
  try {
    // Alternated, so a slow moment of the machine falls on both.
    const froides = { actuel: [] as number[], ancien: [] as number[] };
    const chaudes = { actuel: [] as number[], ancien: [] as number[] };
    for (let tour = 0; tour < 2; tour += 1) {
      const ancien = await mesurer(pageReference, false);
      froides.ancien.push(...ancien.froides);
      chaudes.ancien.push(...ancien.chaudes);
      const actuel = await mesurer(pageActuelle, true);
      froides.actuel.push(...actuel.froides);
      chaudes.actuel.push(...actuel.chaudes);
    }
    const ligne = (nom: string, t: { actuel: number[]; ancien: number[] }) => {
      const a = mediane(t.actuel);
      const r = mediane(t.ancien);
      return `  ${nom} : ${a.toFixed(0)} ms avec le tableau, ${r.toFixed(0)} ms avant, rapport ${(a / r).toFixed(2)}`;
    };
    console.log(
      [
        `Accueil, ${NOMBRE_FICHES} fiches, du clic à la dernière tuile peinte (accueil d'avant : ${reference}) :`,
        ligne('après le PIN, page rechargée (toutes les fiches lues)', froides),
        ligne('retour à l’accueil depuis un module (fiches gardées)', chaudes),
        '  cible : rapport ≤ 1,3',
      ].join('\n'),
    );
  } finally {
    rmSync(pageActuelle, { recursive: true, force: true });
    rmSync(pageReference, { recursive: true, force: true });
  }
});

/**
 * From the press on a match row to its line-up's roster painted, with the
 * 2 000 players of the deposit in the roster.
 */
async function ouvrirComposition(page: Page, rang: number): Promise<number> {
  await page
    .getByTestId('liste-module2')
    .locator('tr[data-id]')
    .nth(rang)
    .waitFor({ timeout: 60_000 });
  return await page.evaluate(
    ([n, nombre]) =>
      new Promise<number>((ok) => {
        const fini = () =>
          document.querySelectorAll('[data-testid^="joueur-compo-"]').length >= nombre;
        const observateur = new MutationObserver(() => {
          if (!fini()) return;
          observateur.disconnect();
          requestAnimationFrame(() => setTimeout(() => ok(performance.now() - debut), 0));
        });
        observateur.observe(document.body, { childList: true, subtree: true });
        const debut = performance.now();
        const lignes = document.querySelectorAll<HTMLElement>(
          '[data-testid="liste-module2"] tr[data-id]',
        );
        // The wide table's "Ouvrir" button.
        lignes.item(n)?.querySelector<HTMLElement>('.kalvor-col-actions button')?.click();
      }),
    [rang, NOMBRE_FICHES / 5] as const,
  );
}

it('mesure l’ouverture de la composition d’un match (effectif de 2 000 joueurs)', async () => {
  const dossierWeb = construirePage(null);
  const hote = await demarrerHote({ dossierWeb });
  const navigateur = await lancerChromium();
  try {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
    await deposer(page);
    await page.reload();
    await deverrouillerSiBesoin(page);
    const temps: number[] = [];
    for (let n = 0; n < 5; n += 1) {
      await ouvrirModule(page, 'module2');
      temps.push(await ouvrirComposition(page, n));
      await page.getByTestId('btn-fermer-vue-module').click();
    }
    console.log(
      `Composition d'un match, du clic sur la ligne à l'effectif peint (${NOMBRE_FICHES / 5} joueurs) : ${mediane(temps).toFixed(0)} ms (médiane de ${temps.length})`,
    );
  } finally {
    await navigateur.close();
    await hote.arreter();
    rmSync(dossierWeb, { recursive: true, force: true });
  }
});

it('mesure le calendrier .ics de 1 000 événements et la feuille de match avec son terrain', async () => {
  const matchs = Array.from({ length: 500 }, (_, i) => ({
    id: `m-${i}`,
    version_enregistrement: 2,
    date_match: `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/2099`,
    adversaire_nom: `Équipe, ${i}; réserve`,
    terrain_lieu: 'Terrain École A',
    nom_tournoi: 'Tournoi inter-quartiers',
    statut: 'À disputer',
  }));
  const seances = Array.from({ length: 500 }, (_, i) => ({
    id: `s-${i}`,
    date_seance: `${String((i % 28) + 1).padStart(2, '0')}/${String((i % 12) + 1).padStart(2, '0')}/2099`,
    theme_travail: 'Physique & Endurance',
    horaire_terrain: '16h30 · Terrain École A',
    duree_minutes: 90,
    statut: 'Programmée',
  }));
  const tables = { matchs_tournois_foot: matchs, seances_entrainement_foot: seances };
  const ics: number[] = [];
  let taille = 0;
  for (let n = 0; n < 7; n += 1) {
    const debut = performance.now();
    const texte = ecrireCalendrierIcs(evenementsAVenir(tables), {
      nomCalendrier: 'AS Quorvane',
      paysCode: 'CG',
    });
    ics.push(performance.now() - debut);
    taille = texte.length;
  }

  const composition = {
    schema: '4-3-3 Offensif',
    titulaires: (SCHEMAS_TACTIQUES['4-3-3 Offensif'] ?? []).map((p, i) => ({
      joueur_id: `j${i}`,
      nom: `Joueur ${i} « Surnom »`,
      numero: i + 1,
      poste_terrain: 'Milieu récupérateur',
      poste: p.code,
    })),
    remplacants: Array.from({ length: 7 }, (_, i) => ({
      joueur_id: `r${i}`,
      nom: `Remplaçant ${i}`,
      numero: 12 + i,
      poste_terrain: 'Défenseur central',
    })),
  };
  const doc = completerDocumentMatch(
    {
      titre: 'Match de football',
      dateDocument: '01/12/2026',
      structure: { ...STRUCTURE_DEFAUT, niveaux: [] },
      orientation: 'portrait',
      entetes: [],
      lignes: [],
      alignements: [],
      signable: true,
    },
    { schema_tactique: '4-3-3 Offensif', composition },
  );
  const chargeur = new ChargeurPdf();
  await rendrePdfBase64(doc, chargeur);
  const pdf: number[] = [];
  for (let n = 0; n < 5; n += 1) {
    const debut = performance.now();
    await rendrePdfBase64(doc, chargeur);
    pdf.push(performance.now() - debut);
  }
  console.log(
    [
      `Calendrier .ics de 1 000 événements (${taille} caractères) : ${mediane(ics).toFixed(1)} ms (médiane de ${ics.length})`,
      `Feuille de match avec terrain, 11 titulaires et 7 remplaçants, bibliothèque chargée : ${mediane(pdf).toFixed(0)} ms (médiane de ${pdf.length}, cible ≤ 300 ms)`,
    ].join('\n'),
  );
});
