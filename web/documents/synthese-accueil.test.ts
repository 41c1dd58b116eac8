// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { appliquerCalculs, calculerIndicateurs, catalogueModules } from '../core';
import { STRUCTURE_DEFAUT } from '../types';
import { ChargeurPdf, rendrePdfBase64 } from './pdf/rendu-pdf';
import {
  construireSynthese,
  indicateursSynthese,
  nomFichierSyntheseDocument,
} from './synthese-accueil';

const STRUCTURE = { ...STRUCTURE_DEFAUT, niveaux: [], nomOrganisme: 'AS Plateau' };
const APPLICATION = { nom: 'KALVOR Quorvane', version: '2.1.0' };

function exemples(): Record<string, Record<string, unknown>[]> {
  return Object.fromEntries(
    catalogueModules.map((m) => [
      m.table,
      m.exemples.map((v, i) => appliquerCalculs(m, { ...v, id: `ex-${i}`, est_exemple: true })),
    ]),
  );
}

it('builds one row per module, the label boxes and the totals row', () => {
  const fiches = exemples();
  const caisse = catalogueModules[4];
  fiches[caisse.table].push({ id: 'f', est_formation: true, ...caisse.exemples[0] });
  const doc = construireSynthese({
    structure: STRUCTURE,
    fiches,
    application: APPLICATION,
    dateDocument: '01/12/2026',
  });
  const total = catalogueModules.reduce((n, m) => n + m.exemples.length, 0);
  expect(doc).toMatchObject({
    titre: 'Rapport de synthèse — AS Plateau',
    sousTitre: 'KALVOR Quorvane (v2.1.0)',
    reference: 'SYN-QVN',
    orientation: 'portrait',
    entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
    alignements: ['left', 'left', 'right', 'left'],
    ligneTotaux: ['TOTAL GÉNÉRAL', '', String(total), ''],
    pairesFiche: [
      { libelle: 'Entreprise / Structure', valeur: 'AS Plateau' },
      { libelle: 'Total enregistrements', valeur: `${total} dossier(s)` },
    ],
    signable: true,
  });
  expect(doc.lignes.map((l) => l.slice(0, 3))).toEqual(
    catalogueModules.map((m) => [m.nom, m.objetCentral, String(m.exemples.length)]),
  );
  expect(nomFichierSyntheseDocument(doc)).toBe('Synthese-qvn-portrait.pdf');
  expect(nomFichierSyntheseDocument({ orientation: 'landscape' })).toBe(
    'Synthese-qvn-landscape.pdf',
  );
});

it('computes indicators on real records, or on the examples when only examples exist', () => {
  const caisse = catalogueModules[4];
  const ex = exemples()[caisse.table];
  const reelle = { ...ex[0], id: 'r', est_exemple: false };
  const seulReel = indicateursSynthese(caisse, [...ex, reelle], 'FCFA');
  const attenduReel = calculerIndicateurs(caisse, [reelle]);
  expect(seulReel.split(' · ')).toHaveLength(attenduReel.length);
  expect(seulReel).toBe(indicateursSynthese(caisse, [reelle], 'FCFA'));
  expect(indicateursSynthese(caisse, ex, 'FCFA')).not.toBe(seulReel);
  expect(seulReel).toMatch(/ : \d[\d ]* FCFA/);
});

it('renders a PDF that lists the five modules and the grand total', async () => {
  const doc = construireSynthese({
    structure: STRUCTURE,
    fiches: exemples(),
    application: APPLICATION,
  });
  const octets = Buffer.from(await rendrePdfBase64(doc, new ChargeurPdf()), 'base64');
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-synthese-'));
  try {
    const chemin = join(dossier, nomFichierSyntheseDocument(doc));
    writeFileSync(chemin, octets);
    const texte = execFileSync('pdftotext', ['-raw', chemin, '-'])
      .toString()
      // Cells wrap at hyphens and spaces; compare the words, not the line breaks.
      .replace(/-\s+/g, '-')
      .replace(/\s+/g, ' ');
    for (const m of catalogueModules) expect(texte).toContain(m.nom);
    expect(texte).toContain('TOTAL GÉNÉRAL');
    expect(texte).toContain('RAPPORT DE SYNTHÈSE — AS PLATEAU');
  } finally {
    rmSync(dossier, { recursive: true, force: true });
  }
});
