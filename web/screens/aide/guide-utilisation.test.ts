// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { catalogueModules } from '../../core';
import { rendrePdfBase64 } from '../../documents';
import { STRUCTURE_DEFAUT } from '../../types';
import { documentGuide, nomFichierGuideUtilisation } from './guide-utilisation';

it('renders the guide with three general sections and one section per module', async () => {
  const doc = documentGuide(
    catalogueModules,
    STRUCTURE_DEFAUT,
    'portrait',
    new Date('2026-12-01T10:00:00'),
  );
  expect(doc).toMatchObject({
    titre: "Guide d'utilisation hors ligne — KALVOR Quorvane",
    sousTitre: 'Manuel pratique pas-à-pas · Version 2.1.0',
    reference: 'AIDE-QVN',
    dateDocument: '01/12/2026',
    signable: false,
  });
  expect(doc.sections?.[5].paragraphes).toEqual([
    "Document officiel associé : Fiche de présence et programme d'entraînement A4.",
    'Champs principaux : N° séance, Date entraînement, Coach / Capitaine, Programme du jour, Créneau & Terrain, Joueurs présents.',
  ]);
  expect(nomFichierGuideUtilisation()).toBe('Guide-Aide-qvn.pdf');

  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-guide-'));
  try {
    const chemin = join(dossier, 'guide.pdf');
    writeFileSync(chemin, Buffer.from(await rendrePdfBase64(doc), 'base64'));
    const texte = execFileSync('pdftotext', [chemin, '-']).toString();
    const info = execFileSync('pdfinfo', [chemin]).toString();
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts/);
    expect(texte).toContain("GUIDE D'UTILISATION HORS LIGNE — KALVOR QUORVANE");
    for (const titre of [
      '1. Travail 100 % hors ligne',
      '2. Mises à jour ponctuelles sans perte de données',
      '3. Sauvegardes chiffrées et verrouillage par code PIN',
    ]) {
      expect(texte).toContain(titre);
    }
    const sections = texte.match(/^Module : .+$/gm) ?? [];
    expect(sections).toEqual(catalogueModules.map((m) => `Module : ${m.nom} (${m.objetCentral})`));
  } finally {
    rmSync(dossier, { recursive: true, force: true });
  }
});
