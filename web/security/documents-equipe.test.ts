// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { construireGabaritImpression, rendrePdfBase64, type OptionsDocument } from '../documents';
import { documentEquipe, documentJournal } from './documents-equipe';
import { horodatageLocal } from './journal-lisible';

const dossier = mkdtempSync(join(tmpdir(), 'kalvor-docs-equipe-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const STRUCTURE: OptionsDocument['structure'] = {
  nomOrganisme: 'AS Plateau',
  niveaux: [],
  paysCode: 'CG',
  devise: 'FCFA',
  mentionsDroite: 'République du Congo',
  villeSignature: 'Brazzaville',
  signataireTitre: '',
  signataireNom: '',
  signataireFonction: 'Le Responsable',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
};
const NOM_PIEGE = 'Awa <script>alert("x")</script> & ⚽';

const COMPTES = [
  { identifiant: 'capitaine', nom_complet: 'Paul Mbemba', role: 'proprietaire', actif: true },
  {
    identifiant: 'awa',
    nom_complet: NOM_PIEGE,
    role: 'operateur',
    actif: true,
    premier_acces: true,
  },
  {
    identifiant: 'jo',
    nom_complet: 'Jo',
    role: 'gestionnaire',
    actif: false,
    premier_acces: false,
  },
  { identifiant: 'x', nom_complet: 'X', role: 'inconnu', actif: true, premier_acces: true },
];

const ENTREES = Array.from({ length: 3 }, (_, i) => ({
  horodatage: `2026-12-01T10:00:0${i}.000Z`,
  utilisateur: i === 0 ? NOM_PIEGE : 'capitaine',
  action: 'AJOUT_COLLABORATEUR',
  cible: `cible-${i}`,
  hash_courant: `${i}`.repeat(64),
}));

/** Renders to PDF and returns pdfinfo's and pdftotext's reading of it. */
async function lirePdf(
  doc: OptionsDocument,
  nom: string,
): Promise<{ info: string; texte: string }> {
  const chemin = join(dossier, `${nom}.pdf`);
  writeFileSync(chemin, Buffer.from(await rendrePdfBase64(doc), 'base64'));
  return {
    info: execFileSync('pdfinfo', [chemin]).toString(),
    texte: execFileSync('pdftotext', ['-layout', chemin, '-']).toString(),
  };
}

describe('team access document', () => {
  it('lists every account with its labels', () => {
    const doc = documentEquipe({
      comptes: COMPTES,
      structure: STRUCTURE,
      dateDocument: '01/12/2026',
    });
    expect(doc).toMatchObject({
      titre: "État des accès d'équipe & partage Wi-Fi local",
      sousTitre: 'Serveur Wi-Fi local arrêté',
      reference: 'EQP-QVN',
      orientation: 'portrait',
      signable: true,
      entetes: ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'],
      alignements: ['left', 'left', 'center', 'center', 'center'],
    });
    expect(doc.lignes).toEqual([
      ['capitaine', 'Paul Mbemba', 'Propriétaire', '—', 'Actif'],
      ['awa', NOM_PIEGE, 'Opérateur', 'À personnaliser', 'Actif'],
      ['jo', 'Jo', 'Gestionnaire', 'Personnalisé', 'Révoqué'],
      ['x', 'X', 'Lecteur', 'À personnaliser', 'Actif'],
    ]);
    expect(
      documentEquipe({ comptes: [], structure: STRUCTURE, urlBase: 'http://10.0.0.2:47820' })
        .sousTitre,
    ).toBe('Serveur Wi-Fi actif : http://10.0.0.2:47820');
  });

  it('renders a portrait PDF where a name with markup stays text', async () => {
    const { info, texte } = await lirePdf(
      documentEquipe({ comptes: COMPTES, structure: STRUCTURE }),
      'equipe',
    );
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts/);
    expect(texte).toContain("ÉTAT DES ACCÈS D'ÉQUIPE & PARTAGE WI-FI LOCAL");
    // The narrow name column wraps the text; its start is enough to show it was not read as markup.
    expect(texte).toContain('Awa <script>alert("x")</');
    expect(texte).toContain('À personnaliser');
  });
});

describe('journal document', () => {
  it('prints the loaded entries in landscape with short digests', () => {
    const doc = documentJournal({ entrees: ENTREES, structure: STRUCTURE });
    expect(doc).toMatchObject({
      titre: "Journal d'audit chaîné SHA-256",
      sousTitre: '3 opération(s) horodatées et scellées',
      reference: 'AUD-QVN',
      orientation: 'landscape',
      signable: true,
      entetes: [
        expect.stringMatching(/^Date et heure \(.*UTC[+-]\d{2}:\d{2}\)$/),
        'Utilisateur',
        'Action',
        'Cible',
        'Empreinte SHA-256',
      ],
      alignements: ['left', 'left', 'left', 'left', 'left'],
    });
    // Times in the device's zone, as the screen shows them.
    expect(doc.lignes[1]).toEqual([
      horodatageLocal('2026-12-01T10:00:01.000Z'),
      'capitaine',
      'AJOUT_COLLABORATEUR',
      'cible-1',
      '1111111111111111',
    ]);
    const verifie = documentJournal({
      entrees: ENTREES,
      structure: STRUCTURE,
      resultatVerification: 'Chaîne SHA-256 intacte (3 entrées).',
    });
    expect(verifie.sousTitre).toBe('Chaîne SHA-256 intacte (3 entrées).');
  });

  it('renders a landscape PDF and a print page that keep markup as text', async () => {
    const doc = documentJournal({ entrees: ENTREES, structure: STRUCTURE });
    const { info, texte } = await lirePdf(doc, 'journal');
    expect(info).toMatch(/Page size:\s+841\.89 x 595\.28 pts/);
    expect(texte).toContain("JOURNAL D'AUDIT CHAÎNÉ SHA-256");
    expect(texte).toContain('<script>alert("x")</script>');
    const html = construireGabaritImpression(doc);
    expect(html).not.toContain('<script>alert');
    expect(html).toContain('&lt;script&gt;');
    expect(html).toContain('⚽');
  });
});
