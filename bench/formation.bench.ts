// Training at scale, without a browser (the screens that press these buttons
// come later): the certificate PDF with the maker's pictures and the user
// guide PDF, each rendered and written to a file with the PDF library already
// loaded; and the training screen's per-module counts over 5,000 training
// records through their index, against reading every record. Figures only.
import 'fake-indexeddb/auto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { it } from 'vitest';
import {
  BaseKalvor,
  catalogueModules,
  compterFichesFormation,
  lireToutesFiches,
} from '../web/core';
import { DEPLOIEMENT } from '../web/deploiement';
import { ChargeurImagesFabricant, rendrePdfBase64, type OptionsDocument } from '../web/documents';
import {
  documentCertificat,
  donneesCertificatModule,
  lireEtatFormation,
  nomFichierTitre,
} from '../web/formation';
import { documentGuide, nomFichierGuideUtilisation } from '../web/screens/aide';
import { STRUCTURE_DEFAUT } from '../web/types';

const REPETITIONS = 7;
const FICHES_FORMATION = 5_000;
const FICHES_REELLES = 5_000;

const mediane = (t: number[]): number => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];
const ms = (n: number): string => `${n.toFixed(1)} ms`;
/** Shared build machines run many jobs: the load says how far to trust a figure. */
const charge = (): string => `charge machine ${loadavg()[0].toFixed(1)}`;

async function chronometrer(n: number, action: () => Promise<unknown>): Promise<number[]> {
  const durees: number[] = [];
  for (let i = 0; i < n; i++) {
    const debut = performance.now();
    await action();
    durees.push(performance.now() - debut);
  }
  return durees;
}

it('measures the certificate and guide PDFs', async () => {
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-bench-formation-'));
  try {
    const publicWeb = join(import.meta.dirname, '..', 'web', 'public');
    const chargeur = new ChargeurImagesFabricant(
      async (url) => new Uint8Array(readFileSync(join(publicWeb, url))),
    );
    const module1 = catalogueModules[0];
    const enregistrer = async (doc: OptionsDocument, nom: string): Promise<void> => {
      writeFileSync(join(dossier, nom), Buffer.from(await rendrePdfBase64(doc), 'base64'));
    };
    const certificat = async (): Promise<void> => {
      const images = await chargeur.charger(DEPLOIEMENT.fabricant);
      const donnees = donneesCertificatModule(module1, undefined, 'Awa Mabiala');
      await enregistrer(
        documentCertificat(donnees, STRUCTURE_DEFAUT, images),
        nomFichierTitre(donnees),
      );
    };
    const guide = async (): Promise<void> => {
      await enregistrer(
        documentGuide(catalogueModules, STRUCTURE_DEFAUT),
        nomFichierGuideUtilisation(),
      );
    };
    const [premier] = await chronometrer(1, certificat);
    const certificats = await chronometrer(REPETITIONS, certificat);
    const guides = await chronometrer(REPETITIONS, guide);
    console.log(
      [
        `Formation (Node, bibliothèque PDF chargée, médiane de ${REPETITIONS}, ${charge()}) :`,
        `  premier certificat (chargement de la bibliothèque et des images inclus) : ${ms(premier)}`,
        `  certificat PDF avec logo, signature et cachet, rendu + fichier écrit : ${ms(mediane(certificats))} (cible ≤ 300 ms)`,
        `  guide PDF, rendu + fichier écrit : ${ms(mediane(guides))} (cible ≤ 500 ms)`,
      ].join('\n'),
    );
  } finally {
    rmSync(dossier, { recursive: true, force: true });
  }
});

it('measures the training counts over 5,000 training records', async () => {
  const base = new BaseKalvor('kalvor-bench-formation');
  await base.open();
  try {
    const instant = '2026-12-01T10:00:00.000Z';
    for (const [m, module] of catalogueModules.entries()) {
      const fiche = (i: number, formation: boolean) => ({
        id: `${formation ? 'f' : 'r'}-${m}-${i}`,
        op_uuid: `op-${formation ? 'f' : 'r'}-${m}-${i}`,
        version_enregistrement: 1,
        cree_le: instant,
        modifie_le: instant,
        est_exemple: false,
        est_formation: formation,
        observations: `Fiche ${i} du module ${module.nom}`,
      });
      const parModule = (total: number): number => total / catalogueModules.length;
      await base
        .tableFiches(module.table)
        .bulkPut([
          ...Array.from({ length: parModule(FICHES_FORMATION) }, (_, i) => fiche(i, true)),
          ...Array.from({ length: parModule(FICHES_REELLES) }, (_, i) => fiche(i, false)),
        ] as never[]);
    }
    const comptes = await compterFichesFormation(base);
    const total = Object.values(comptes).reduce((a, b) => a + b, 0);
    if (total !== FICHES_FORMATION) throw new Error(`compte faux : ${total}`);
    const parIndex = await chronometrer(REPETITIONS, () => lireEtatFormation('Awa', base));
    const parLecture = await chronometrer(REPETITIONS, () =>
      lireToutesFiches({ formation: 'seulement' }, base),
    );
    console.log(
      [
        `Formation (Node + IndexedDB simulée, ${FICHES_FORMATION} fiches d'entraînement et ${FICHES_REELLES} réelles, médiane de ${REPETITIONS}, ${charge()}) :`,
        `  ouverture de l'écran Formation (progression + comptes par l'index) : ${ms(mediane(parIndex))} (cible ≤ 50 ms)`,
        `  référence : lecture de toutes les fiches pour les compter : ${ms(mediane(parLecture))} (×${(mediane(parLecture) / mediane(parIndex)).toFixed(1)})`,
      ].join('\n'),
    );
  } finally {
    await base.delete();
  }
});
