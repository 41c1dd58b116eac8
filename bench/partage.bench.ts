// @vitest-environment jsdom
// The principal device's synchronisation cycle with 5 000 records, against a
// stand-in host that answers like the LAN server: the cycle's own cost,
// without the host (partage-hote.bench.ts measures it through the real
// host and Chromium). Main-thread time of a cycle
// with one pulled change and of an idle cycle, and the snapshot bytes an
// idle minute (30 cycles) pushes. Figures only.
import 'fake-indexeddb/auto';
import { it } from 'vitest';
import { catalogueModules, type Fiche } from '../web/core';
import { baseEssai as db } from '../web/core/base-essai.fixture';
import { PartagePrincipal } from '../web/sharing';
import { installerHoteFactice } from '../web/sharing/principal/hote-factice.test-utils';

const NOMBRE_FICHES = 5_000;
const CYCLES_MESURES = 15;
const CYCLES_PAR_MINUTE = 30;

const mediane = (t: number[]) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];

function fiche(table: string, i: number): Fiche {
  const instant = new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString();
  return {
    id: `${table}-${i}`,
    op_uuid: `op-${table}-${i}`,
    version_enregistrement: 1,
    cree_le: instant,
    modifie_le: instant,
    est_exemple: false,
    est_formation: false,
    libelle: `Fiche ${i} « quartier Moungali »`,
    montant: i * 250,
  };
}

it('mesure le cycle de synchronisation Wi-Fi avec 5 000 fiches', async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
  const parTable = NOMBRE_FICHES / catalogueModules.length;
  for (const module of catalogueModules) {
    await db
      .tableFiches(module.table)
      .bulkPut(Array.from({ length: parTable }, (_, i) => fiche(module.table, i)));
  }
  const hote = installerHoteFactice();
  const partage = new PartagePrincipal({
    application: {
      nom: 'KALVOR Quorvane',
      version: '2.1.0',
      identifiantPaquet: 'com.kalvor.quorvane',
    },
    structureAvecDefauts: (s) => s ?? {},
    utilisateurCourant: () => 'bench',
  });
  await partage.demarrer();

  const unChangement: number[] = [];
  for (let i = 0; i < CYCLES_MESURES; i++) {
    const table = catalogueModules[0].table;
    hote.file = [
      {
        op_uuid: `op-bench-${i}`,
        type: 'upsert',
        table,
        record: { ...fiche(table, i), libelle: `modifiée ${i}` },
        utilisateur: 'awa',
      },
    ];
    const debut = performance.now();
    await partage.cycleSynchroPartage();
    unChangement.push(performance.now() - debut);
  }

  const inactifs: number[] = [];
  const avant = hote.snapshots.length;
  for (let i = 0; i < CYCLES_PAR_MINUTE; i++) {
    const debut = performance.now();
    await partage.cycleSynchroPartage();
    inactifs.push(performance.now() - debut);
  }
  const octets = hote.snapshots
    .slice(avant)
    .reduce((n, s) => n + new TextEncoder().encode(s).length, 0);
  partage.liberer();

  console.log(
    `partage | cycle avec un changement tiré, ${NOMBRE_FICHES} fiches | médiane ${mediane(unChangement).toFixed(1)} ms (cible ≤ 50 ms, hôte factice)`,
  );
  console.log(
    `partage | cycle inactif | médiane ${mediane(inactifs).toFixed(2)} ms (cible ≤ 5 ms, hôte factice)`,
  );
  console.log(`partage | snapshot poussé à l'arrêt | ${octets} octets par minute (cible 0)`);
});
