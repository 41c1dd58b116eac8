// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { moduleParId } from '../core';
import { DEPLOIEMENT } from '../deploiement';
import {
  ChargeurImagesFabricant,
  construireGabaritCertificat,
  rendrePdfBase64,
  type LecteurFichier,
  type OptionsDocument,
} from '../documents';
import { STRUCTURE_DEFAUT } from '../types';
import {
  documentCertificat,
  donneesCertificatModule,
  donneesDiplome,
  nomFichierTitre,
} from './certificat';
import { documentFeuilleEvaluation } from './documents-formation';
import { ligneApresEvaluation } from './progression';
import type { ModuleFormation } from './questions';

const dossier = mkdtempSync(join(tmpdir(), 'kalvor-certificat-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const PUBLIC = join(__dirname, '..', 'public');
const lireDepuisPublic =
  (manquant?: string): LecteurFichier =>
  async (url) =>
    url === manquant ? null : new Uint8Array(readFileSync(join(PUBLIC, url)));

const module1 = moduleParId('module1') as ModuleFormation;
const MAINTENANT = new Date('2026-12-01T10:00:01.184');

async function pdf(doc: OptionsDocument, nom: string) {
  const chemin = join(dossier, nom);
  writeFileSync(chemin, Buffer.from(await rendrePdfBase64(doc), 'base64'));
  return {
    info: execFileSync('pdfinfo', [chemin]).toString(),
    texte: execFileSync('pdftotext', ['-layout', chemin, '-']).toString(),
    images: execFileSync('pdfimages', ['-list', chemin])
      .toString()
      .split('\n')
      .filter((l) => /^\s*\d+\s+\d+\s+image\b/.test(l)).length,
  };
}

const unePageA4Portrait = (info: string): void => {
  expect(info).toMatch(/Pages:\s+1\n/);
  expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts/);
};

describe('certificate and diploma', () => {
  it('renders a one-page A4 certificate with the maker pictures and a learner name that stays text', async () => {
    const apprenant = '<b>Awa</b> & "Mabiala"';
    const ligne = ligneApresEvaluation(undefined, {
      apprenant,
      moduleId: 'module1',
      note: 16,
      maintenant: MAINTENANT,
    });
    const donnees = donneesCertificatModule(module1, ligne, apprenant, MAINTENANT);
    const images = await new ChargeurImagesFabricant(lireDepuisPublic()).charger(
      DEPLOIEMENT.fabricant,
    );
    const doc = documentCertificat(donnees, STRUCTURE_DEFAUT, images);
    const { info, texte, images: nombreImages } = await pdf(doc, 'certificat.pdf');
    unePageA4Portrait(info);
    const plat = texte.replace(/\s+/g, ' ');
    expect(texte).toContain('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(texte).toContain('Décerné à');
    expect(texte).toContain(apprenant);
    expect(plat).toContain('avec la note vérifiée de 16/20 (seuil requis : 14/20).');
    expect(plat).toContain('Effectif, Postes & Maillots — Note 16/20');
    expect(plat).toContain('Réf. : CERT-QVN-MODULE1-');
    expect(plat).toContain('Réussite : 01/12/2026');
    expect(plat).toContain('Fait à Brazzaville, le 01/12/2026');
    expect(plat).toContain(`POUR ${DEPLOIEMENT.fabricant.nom}`);
    expect(plat).toContain(DEPLOIEMENT.fabricant.responsable);
    expect(plat).toContain('Les applications qui font avancer les entrepreneurs.');
    expect(plat).toMatch(/Réf\. CERT-QVN-MODULE1-\d{4} · Page 1 sur 1/);
    expect(nombreImages).toBe(3);
    expect(nomFichierTitre(donnees)).toBe(`Certificat-KALVOR-${donnees.reference}.pdf`);

    const html = construireGabaritCertificat(doc, doc.modeOfficielKalvor!);
    expect(html).toContain('&lt;b&gt;Awa&lt;/b&gt; &amp; &quot;Mabiala&quot;');
    expect(html).not.toContain('<b>Awa');
    expect(html).toContain('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(html).toMatch(/<img class="cachet" src="data:image\/png;base64,/);
    expect(html).toContain('@page { size: A4 portrait; margin: 12mm; }');
  });

  it('leaves the box of a missing maker picture empty and still renders', async () => {
    const images = await new ChargeurImagesFabricant(
      lireDepuisPublic(DEPLOIEMENT.fabricant.cachet),
    ).charger(DEPLOIEMENT.fabricant);
    expect(images.cachet).toBeUndefined();
    const doc = documentCertificat(donneesDiplome('Awa', MAINTENANT), STRUCTURE_DEFAUT, images);
    const { info, texte, images: nombreImages } = await pdf(doc, 'diplome.pdf');
    unePageA4Portrait(info);
    expect(texte).toContain('DIPLÔME OFFICIEL KALVOR DE FIN DE FORMATION');
    expect(texte.replace(/\s+/g, ' ')).toContain(
      "l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier KALVOR Quorvane (v2.1.0).",
    );
    expect(texte).toContain('Intégralité des 5 modules métier');
    expect(nombreImages).toBe(2);
    const html = construireGabaritCertificat(doc, doc.modeOfficielKalvor!);
    expect(html).toContain('<span class="cachet vide"></span>');
  });

  it('refuses a file that is neither PNG nor JPEG as a picture', async () => {
    const images = await new ChargeurImagesFabricant(async (url) =>
      url.endsWith('logo.png') ? new TextEncoder().encode('<html>introuvable</html>') : null,
    ).charger(DEPLOIEMENT.fabricant);
    expect(images).toEqual({ logo: undefined, signature: undefined, cachet: undefined });
  });

  it('takes the kept mark, the row dates and reference, or their defaults', () => {
    const sansLigne = donneesCertificatModule(module1, undefined, 'Awa', MAINTENANT);
    expect(sansLigne).toMatchObject({
      note: 16,
      dateReussite: '01/12/2026',
      reference: 'CERT-QVN-MODULE1',
    });
    expect(donneesDiplome('Awa', MAINTENANT).reference).toBe('DIPL-QVN-1184');
  });
});

describe('subject and answer sheet', () => {
  it('prints the questions, and the right answers with explanations on the answer sheet', async () => {
    const sujet = documentFeuilleEvaluation({
      genre: 'sujet',
      module: module1,
      apprenant: 'Awa',
      structure: STRUCTURE_DEFAUT,
      maintenant: MAINTENANT,
    });
    const corrige = documentFeuilleEvaluation({
      genre: 'corrige',
      module: module1,
      apprenant: 'Awa',
      noteRetenue: 20,
      structure: STRUCTURE_DEFAUT,
      maintenant: MAINTENANT,
    });
    expect(sujet).toMatchObject({
      titre: "Sujet d'évaluation officielle — Effectif, Postes & Maillots",
      reference: 'SUJ-QVN-MODULE1',
      sousTitre: 'KALVOR Quorvane · Formation hors ligne certifiante',
      signable: false,
    });
    expect(sujet.sections?.[1].points?.[0]).toBe("[ ] Joueur de l'équipe");
    expect(corrige.sections?.[0].paragraphes[1]).toBe(
      'Note validée : 20/20 (seuil officiel : 14/20 — 4 points par bonne réponse).',
    );
    expect(corrige.sections?.[2]).toMatchObject({
      encadre: 'juridique',
      points: ['[ ] Clé API distante', '[X] Matricule joueur', '[ ] Mot de passe serveur'],
    });
    const { texte } = await pdf(corrige, 'corrige.pdf');
    expect(texte).toContain("CORRIGÉ OFFICIEL D'ÉVALUATION — EFFECTIF, POSTES & MAILLOTS");
    expect(texte).toContain('Bonne réponse : Matricule joueur');
    expect(texte).toContain('Question 5/5');
  });
});
