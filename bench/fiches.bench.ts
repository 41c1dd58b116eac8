// Module view at scale, in Chromium against the real host: one keystroke of
// search over 10 000 players, opening the module to a painted list, the JS
// heap with that list shown, and a CSV import of 2 000 rows. Figures only.
import { it } from 'vitest';
import { catalogueModules } from '../web/core';
import { FiltreIncremental, indexerLignes, preparerRecherche } from '../web/screens/module/lignes';
import { ouvrirModule, ouvrirPageProprietaire } from '../e2e/fiches-outils';
import { demarrerHote, lancerChromium } from '../e2e/harness';

const NOMBRE_FICHES = 10_000;
const LIGNES_CSV = 2_000;
const OUVERTURES = 7;
const NOM_BASE = 'kalvor_com_kalvor_quorvane';
const FRAPPES = [
  'g',
  'ga',
  'gae',
  'gael',
  'gae',
  'ga',
  'g',
  '',
  'j',
  'jo',
  'jou',
  'joue',
  'joueur 1',
  'joueur 12',
  'joueur 123',
  '',
];

const mediane = (t: number[]) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
const max = (t: number[]) => Math.max(...t);

function fichesSynthetiques(nombre: number): Record<string, unknown>[] {
  const statuts = ['Titulaire apte', 'Remplaçant prêt', 'Capitaine', 'Blessé / Repos'];
  return Array.from({ length: nombre }, (_, i) => ({
    id: `bench-${i}`,
    op_uuid: `op-bench-${i}`,
    version_enregistrement: 1,
    cree_le: new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString(),
    modifie_le: new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString(),
    est_exemple: false,
    est_formation: false,
    code_joueur: `JOU-2026-${String(i).padStart(4, '0')}`,
    date_arrivee: `${String((i % 28) + 1).padStart(2, '0')}/0${(i % 9) + 1}/2026`,
    nom_surnom: i % 50 === 0 ? `Gaël joueur ${i}` : `Joueur ${i} « Surnom »`,
    telephone_joueur: `+242 06 ${String(i).padStart(7, '0')}`,
    poste_terrain: 'Milieu récupérateur',
    pied_fort: 'Droitier',
    numero_maillot: i % 99,
    buts_saison: i % 17,
    statut: statuts[i % statuts.length],
    observations: 'Pointure 42, quartier Moungali',
  }));
}

it('mesure le calcul des lignes affichées par frappe (sans navigateur)', async () => {
  const module = catalogueModules[0];
  const fiches = fichesSynthetiques(NOMBRE_FICHES);
  let debut = performance.now();
  const index = indexerLignes(module, fiches, 'numero_maillot', 'asc');
  const tri = performance.now() - debut;
  await new Promise<void>((ok) => {
    preparerRecherche(fiches);
    setTimeout(ok, 200);
  });
  const durees: number[] = [];
  const filtre = new FiltreIncremental();
  for (let tour = 0; tour < 5; tour += 1) {
    for (const texte of FRAPPES) {
      debut = performance.now();
      filtre.filtrer(index, 'TOUS', texte);
      durees.push(performance.now() - debut);
    }
  }
  console.log(
    `fiches | tri de ${NOMBRE_FICHES} fiches (changement de colonne) | ${tri.toFixed(1)} ms`,
  );
  console.log(
    `fiches | filtre + recherche par frappe sur ${NOMBRE_FICHES} fiches (Node) | médiane ${mediane(durees).toFixed(2)} ms, max ${max(durees).toFixed(2)} ms (cible ≤ 16 ms)`,
  );
});

it('mesure la vue module avec 10 000 fiches', async () => {
  const hote = await demarrerHote();
  const navigateur = await lancerChromium();
  try {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280, 900);
    await ouvrirModule(page, 'module1');
    await page.evaluate(
      ([base, nombre]) =>
        new Promise<void>((ok, ko) => {
          const requete = indexedDB.open(base);
          requete.onsuccess = () => {
            const tx = requete.result.transaction('joueurs_quorvane', 'readwrite');
            const table = tx.objectStore('joueurs_quorvane');
            const statuts = ['Titulaire apte', 'Remplaçant prêt', 'Capitaine', 'Blessé / Repos'];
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
                date_arrivee: `${String((i % 28) + 1).padStart(2, '0')}/0${(i % 9) + 1}/2026`,
                nom_surnom: i % 50 === 0 ? `Gaël joueur ${i}` : `Joueur ${i} « Surnom »`,
                telephone_joueur: `+242 06 ${String(i).padStart(7, '0')}`,
                poste_terrain: 'Milieu récupérateur',
                pied_fort: 'Droitier',
                numero_maillot: i % 99,
                buts_saison: i % 17,
                statut: statuts[i % statuts.length],
                observations: 'Pointure 42, quartier Moungali',
                // Written past the store, so the sort and KPI keys the store
                // keeps are set here: [training, example, status].
                cle_tri_defaut: i % 99,
                cle_indicateurs: [0, 0, statuts[i % statuts.length]],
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

    // Opening: from another module's screen to the first painted rows of the
    // list, to the indicators over the whole list, then to the whole list
    // read (the next opening starts only once it is).
    const ouvertures: number[] = [];
    const completes: number[] = [];
    const listesEntieres: number[] = [];
    for (let n = 0; n < OUVERTURES; n += 1) {
      await ouvrirModule(page, 'module3');
      const { premieres, complete, liste } = await page.evaluate(
        () =>
          new Promise<{ premieres: number; complete: number; liste: number }>((ok) => {
            const debut = performance.now();
            let premieres = -1;
            let complete = -1;
            const lignes = () =>
              document.querySelector('[data-testid="liste-module1"] tbody tr[data-id]');
            const indicateursComplets = () => {
              const valeurs = [...document.querySelectorAll('.kalvor-kpi-valeur')];
              return valeurs.length > 0 && valeurs.every((v) => v.textContent !== '…');
            };
            const listeEntiere = () =>
              document.querySelector('[data-testid="module-module1"][data-complet="oui"]');
            const apresImage = (suite: (t: number) => void) =>
              requestAnimationFrame(() => setTimeout(() => suite(performance.now() - debut), 0));
            const observateur = new MutationObserver(() => {
              if (premieres < 0 && lignes()) {
                premieres = 0;
                apresImage((t) => (premieres = t));
              }
              if (
                complete < 0 &&
                lignes() &&
                document.querySelector('[data-testid="module-module1"]') &&
                indicateursComplets()
              ) {
                complete = 0;
                apresImage((t) => (complete = t));
              }
              if (listeEntiere() && complete >= 0) {
                observateur.disconnect();
                apresImage((t) =>
                  ok({
                    premieres: premieres > 0 ? premieres : t,
                    complete: complete > 0 ? complete : t,
                    liste: t,
                  }),
                );
              }
            });
            observateur.observe(document.body, {
              childList: true,
              subtree: true,
              characterData: true,
              attributes: true,
              attributeFilter: ['data-complet'],
            });
            (document.querySelector('[data-testid="nav-module1"]') as HTMLElement).click();
          }),
      );
      ouvertures.push(premieres);
      completes.push(complete);
      listesEntieres.push(liste);
    }
    // Reference: the bare IndexedDB read of the same table, in the same page.
    const lecturesBrutes: number[] = [];
    for (let n = 0; n < OUVERTURES; n += 1) {
      lecturesBrutes.push(
        await page.evaluate(
          (base) =>
            new Promise<number>((ok, ko) => {
              const debut = performance.now();
              const requete = indexedDB.open(base);
              requete.onerror = () => ko(requete.error);
              requete.onsuccess = () => {
                const lecture = requete.result
                  .transaction('joueurs_quorvane')
                  .objectStore('joueurs_quorvane')
                  .getAll();
                lecture.onsuccess = () => {
                  requete.result.close();
                  ok(performance.now() - debut);
                };
              };
            }),
          NOM_BASE,
        ),
      );
    }
    const lignesDom = await page.locator('[data-testid="liste-module1"] tbody tr').count();

    // Keystrokes: the input event runs filtering and rendering synchronously.
    const frappes = await page.evaluate((textes) => {
      const champ = document.querySelector('[data-testid="recherche-module1"]') as HTMLInputElement;
      const ecrire = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      const synchrones: number[] = [];
      return new Promise<{ synchrones: number[]; images: number[] }>((ok) => {
        const images: number[] = [];
        let i = 0;
        const suivante = () => {
          if (i >= textes.length) {
            ok({ synchrones, images });
            return;
          }
          const debut = performance.now();
          ecrire.call(champ, textes[i]);
          champ.dispatchEvent(new Event('input', { bubbles: true }));
          synchrones.push(performance.now() - debut);
          requestAnimationFrame(() => {
            images.push(performance.now() - debut);
            i += 1;
            setTimeout(suivante, 30);
          });
        };
        suivante();
      });
    }, FRAPPES);

    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    const tas = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };

    // CSV import into the matches module.
    await ouvrirModule(page, 'module2');
    let csv = '\uFEFFRéf. rencontre;Date du match;Équipe adverse;Buts marqués;Buts encaissés\r\n';
    for (let i = 0; i < LIGNES_CSV; i += 1) {
      csv += `MAT-B-${i};${String((i % 28) + 1).padStart(2, '0')}/11/2026;"Équipe ${i}; quartier";${i % 5};${i % 3}\r\n`;
    }
    const debutImport = performance.now();
    await page
      .getByTestId('csv-import-module2')
      .locator('input[type=file]')
      .setInputFiles({
        name: 'matchs.csv',
        mimeType: 'text/csv',
        buffer: Buffer.from(csv, 'utf8'),
      });
    await page.getByTestId('btn-confirmer-import-csv').click({ timeout: 120000 });
    await page
      .getByTestId('message-info-module')
      .getByText(`${LIGNES_CSV} ligne(s) importée(s) depuis le fichier CSV.`)
      .waitFor({ timeout: 120000 });
    const dureeImport = performance.now() - debutImport;

    console.log(
      `fiches | ouverture module 1 (${NOMBRE_FICHES} fiches) → premières lignes peintes | médiane ${mediane(ouvertures).toFixed(1)} ms, max ${max(ouvertures).toFixed(1)} ms (cible ≤ 150 ms)`,
    );
    console.log(
      `fiches | ouverture module 1 (${NOMBRE_FICHES} fiches) → indicateurs complets | médiane ${mediane(completes).toFixed(1)} ms, max ${max(completes).toFixed(1)} ms (cible ≤ 400 ms)`,
    );
    console.log(
      `fiches | ouverture module 1 (${NOMBRE_FICHES} fiches) → liste entière lue | médiane ${mediane(listesEntieres).toFixed(1)} ms, max ${max(listesEntieres).toFixed(1)} ms`,
    );
    console.log(
      `fiches | lecture IndexedDB brute des ${NOMBRE_FICHES} fiches (référence) | médiane ${mediane(lecturesBrutes).toFixed(1)} ms ; rapport ouverture/lecture ${(mediane(ouvertures) / mediane(lecturesBrutes)).toFixed(2)}`,
    );
    console.log(`fiches | lignes de tableau dans le DOM | ${lignesDom} (sur ${NOMBRE_FICHES})`);
    console.log(
      `fiches | frappe de recherche → rendu React synchrone | médiane ${mediane(frappes.synchrones).toFixed(2)} ms, max ${max(frappes.synchrones).toFixed(2)} ms (cible ≤ 16 ms)`,
    );
    console.log(
      `fiches | frappe de recherche → image suivante | médiane ${mediane(frappes.images).toFixed(2)} ms, max ${max(frappes.images).toFixed(2)} ms`,
    );
    console.log(
      `fiches | tas JS avec ${NOMBRE_FICHES} fiches affichées | ${(tas.usedSize / 1024 / 1024).toFixed(1)} Mo (cible ≤ 80 Mo)`,
    );
    console.log(
      `fiches | import CSV de ${LIGNES_CSV} lignes (aperçu puis confirmation) | ${(dureeImport / 1000).toFixed(2)} s (cible ≤ 5 s)`,
    );
  } finally {
    await navigateur.close();
    await hote.arreter();
  }
});
