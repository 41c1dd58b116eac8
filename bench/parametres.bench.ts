// Saving the organisation identity with a 1 200-px logo while team sharing is
// on, in Chromium with its real IndexedDB and 5 000 records: from the press
// of "Enregistrer l'identité" to the message (store, journal, snapshot push).
// The page loads the web sources through Vite's dev server on loopback; the
// host answering the push is the stand-in the sharing unit tests use, so the
// host's own handling of the snapshot is not counted. Figures only.
import { it } from 'vitest';
import { lancerChromium } from '../e2e/harness';
import { demarrerServeurVite } from './serveur-vite';

const NOMBRE_FICHES = 5_000;
const ESSAIS = 5;

interface Mesures {
  octetsLogo: number;
  octetsSnapshot: number;
  poussees: number;
  importMs: number;
  messageMs: number[];
  ecritureMs: number[];
  journalMs: number[];
  message: string;
}

it("mesure l'enregistrement de l'identité avec un logo de 1 200 px, partage actif", async () => {
  const { serveur, adresse } = await demarrerServeurVite();
  const navigateur = await lancerChromium();
  try {
    const page = await navigateur.newPage();
    await page.goto(adresse);
    const m = await page.evaluate(
      async ([nombre, essais]): Promise<Mesures> => {
        // Built at run time so the test runner does not rewrite the page's own import.
        const importer = new Function('u', 'return import(u)') as (u: string) => Promise<unknown>;
        const core = (await importer('/core/index.ts')) as typeof import('../web/core');
        const essai = (await importer(
          '/core/base-essai.fixture.ts',
        )) as typeof import('../web/core/base-essai.fixture');
        const partage = (await importer('/sharing/index.ts')) as typeof import('../web/sharing');
        const factice = (await importer(
          '/sharing/principal/hote-factice.test-utils.ts',
        )) as typeof import('../web/sharing/principal/hote-factice.test-utils');
        const types = (await importer('/types/index.ts')) as typeof import('../web/types');
        const identite = (await importer(
          '/screens/parametres/identite-parametres.ts',
        )) as typeof import('../web/screens/parametres/identite-parametres');

        await essai.viderBaseEssai();
        const maintenant = new Date().toISOString();
        const parModule = Math.ceil(nombre / core.catalogueModules.length);
        for (const module of core.catalogueModules) {
          await essai.baseEssai.tableFiches(module.table).bulkPut(
            Array.from({ length: parModule }, (_, i) => ({
              ...module.exemples[i % module.exemples.length],
              id: `bench-${module.id}-${i}`,
              op_uuid: `op-${module.id}-${i}`,
              version_enregistrement: 1,
              cree_le: maintenant,
              modifie_le: maintenant,
              est_exemple: false,
              est_formation: false,
            })),
          );
        }

        // A 1 200-px PNG logo with gradients and grain, as a scanned or photographed one is.
        const toile = document.createElement('canvas');
        toile.width = 1200;
        toile.height = 1200;
        const g = toile.getContext('2d')!;
        const degrade = g.createLinearGradient(0, 0, 1200, 1200);
        degrade.addColorStop(0, '#0b5');
        degrade.addColorStop(1, '#13a');
        g.fillStyle = degrade;
        g.fillRect(0, 0, 1200, 1200);
        const grain = g.getImageData(0, 0, 1200, 1200);
        let graine = 7;
        for (let i = 0; i < grain.data.length; i += 4) {
          graine = (graine * 1103515245 + 12345) & 0x7fffffff;
          grain.data[i] = (grain.data[i] + (graine & 15)) & 255;
        }
        g.putImageData(grain, 0, 0);
        g.fillStyle = '#fff';
        g.font = 'bold 160px sans-serif';
        g.fillText('AS Plateau', 150, 650);
        const logo = toile.toDataURL('image/png');

        const hote = factice.installerHoteFactice();
        const instance = partage.configurerPartage({
          application: { nom: 'KALVOR Quorvane', version: '2.1.0', identifiantPaquet: 'x' },
          structureAvecDefauts: (s) => types.fusionnerStructure(s),
          utilisateurCourant: () => 'bench',
        });
        await instance.demarrer();
        const depart = hote.snapshots.length;

        const sauver = (structure: Record<string, unknown>) =>
          identite.enregistrerIdentite(
            types.fusionnerStructure(structure),
            identite.MESSAGE_IDENTITE_ENREGISTREE,
            { utilisateur: 'bench' },
          );
        // The logo is imported first (its own save, which stores the picture), then
        // the identity is edited and saved with it: the saves timed below.
        const debutImport = performance.now();
        await sauver({ nomOrganisme: 'AS Plateau', logoDataUrl: logo });
        const importMs = performance.now() - debutImport;
        await partage.pousserSnapshotSiPartageActif();

        const messageMs: number[] = [];
        let message = '';
        for (let i = 0; i < essais; i++) {
          const debut = performance.now();
          const r = await sauver({ nomOrganisme: `AS Plateau ${i}`, logoDataUrl: logo });
          messageMs.push(performance.now() - debut);
          message = r.message;
          // The push behind the message ends before the next press.
          await partage.pousserSnapshotSiPartageActif();
        }
        // Where the time to the message goes: the identity written alone, the journal entry alone.
        const ecritureMs: number[] = [];
        const journalMs: number[] = [];
        for (let i = 0; i < essais; i++) {
          const t0 = performance.now();
          await core.ecrireStructure({
            ...types.fusionnerStructure(null),
            nomOrganisme: `AS Plateau ${i}`,
            logoDataUrl: logo,
          });
          const t1 = performance.now();
          await core.ajouterJournal('bench', 'MAJ_PARAMETRES', 'structure', 'AS Plateau');
          journalMs.push(performance.now() - t1);
          ecritureMs.push(t1 - t0);
          await partage.pousserSnapshotSiPartageActif();
        }
        const poussees = hote.snapshots.length - depart;
        const octetsSnapshot = hote.snapshots.at(-1)?.length ?? 0;
        partage.oublierPartage();
        factice.retirerHoteFactice();
        return {
          octetsLogo: logo.length,
          octetsSnapshot,
          poussees,
          importMs,
          messageMs,
          ecritureMs,
          journalMs,
          message,
        };
      },
      [NOMBRE_FICHES, ESSAIS] as const,
    );
    const mediane = (t: number[]) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
    const mo = (o: number) => (o / (1024 * 1024)).toFixed(1);
    console.log(
      `identité avec logo, partage actif, ${NOMBRE_FICHES} fiches | ${m.message} | logo ${mo(m.octetsLogo)} Mo, instantané ${mo(m.octetsSnapshot)} Mo, ${m.poussees} envoi(s) pour ${ESSAIS} enregistrements`,
    );
    console.log(
      `identité jusqu'au message | médiane ${mediane(m.messageMs).toFixed(0)} ms (objectif ≤ 100) | ${m.messageMs.map((t) => t.toFixed(0)).join(' / ')}`,
    );
    console.log(
      `identité par étape | import du logo (enregistré une fois) ${m.importMs.toFixed(0)} ms | écriture de l'identité ${mediane(m.ecritureMs).toFixed(0)} ms | entrée de journal ${mediane(m.journalMs).toFixed(0)} ms`,
    );
  } finally {
    await navigateur.close();
    await serveur.close();
  }
});
