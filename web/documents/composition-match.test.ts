// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { documentEssai } from './document-essai.fixture';
import {
  completerDocumentMatch,
  lireComposition,
  resoudreSchema,
  SCHEMAS_TACTIQUES,
  svgTerrain,
} from './composition-match';
import { ChargeurPdf, rendrePdfBase64 } from './pdf/rendu-pdf';
import { construireGabaritImpression } from './gabarit-impression';

const joueur = (id: string, nom: string, numero: number | null, poste = '') => ({
  joueur_id: id,
  nom,
  numero,
  poste_terrain: poste,
});

const COMPOSITION = {
  schema: '4-3-3 Offensif',
  titulaires: [
    { ...joueur('j9', 'Loukoula', 9, 'Avant-centre (Buteur)'), poste: 'BU' },
    { ...joueur('j1', 'Ngoma', 1, 'Gardien de but'), poste: 'GB' },
    { ...joueur('j10', 'Mabiala & <Fils>', 10), poste: 'MC' },
  ],
  remplacants: [joueur('j12', 'Bouanga', 12, 'Défenseur central')],
};

describe('schémas tactiques', () => {
  it.each([
    ['4-3-3 Offensif', 11],
    ['4-4-2 Classique', 11],
    ['4-2-3-1 Équilibré', 11],
    ['3-5-2 Pressing', 11],
    ['Foot à 7 / Petit camp', 7],
  ])('%s has %i distinct positions on the pitch', (schema, n) => {
    const postes = SCHEMAS_TACTIQUES[schema] ?? [];
    expect(postes).toHaveLength(n);
    expect(new Set(postes.map((p) => p.code)).size).toBe(n);
    for (const p of postes) {
      expect(p.x).toBeGreaterThan(0);
      expect(p.x).toBeLessThan(1);
      expect(p.y).toBeGreaterThan(0);
      expect(p.y).toBeLessThan(1);
    }
  });

  it.each([
    [
      '5-4-1 Catenaccio',
      'Schéma tactique « 5-4-1 Catenaccio » inconnu : le terrain est dessiné en 4-3-3 Offensif.',
    ],
    ['', 'Aucun schéma tactique sur ce match : le terrain est dessiné en 4-3-3 Offensif.'],
    [42, 'Aucun schéma tactique sur ce match : le terrain est dessiné en 4-3-3 Offensif.'],
  ])('draws an unknown scheme %j in the default one, and says so', (valeur, message) => {
    const r = resoudreSchema(valeur);
    expect(r.schema).toBe('4-3-3 Offensif');
    expect(r.postes).toHaveLength(11);
    expect(r.message).toBe(message);
  });
});

describe('lecture de la composition', () => {
  it.each([
    [undefined, 0, 0],
    ['texte', 0, 0],
    [{ titulaires: 'non', remplacants: [null, 3, { nom: 'sans id' }] }, 0, 0],
  ])('reads unusable stored value %j as an empty line-up', (valeur, t, r) => {
    const { composition } = lireComposition(valeur, '4-4-2 Classique');
    expect(composition.titulaires).toHaveLength(t);
    expect(composition.remplacants).toHaveLength(r);
  });

  it('sends to the bench a starter whose position the match scheme lacks, and keeps one place per player', () => {
    const { composition, messages } = lireComposition(
      {
        ...COMPOSITION,
        titulaires: [
          ...COMPOSITION.titulaires,
          { ...joueur('j9', 'Loukoula', 9), poste: 'GB' },
          { ...joueur('j7', 'Ibara', 7), poste: 'GB' },
        ],
      },
      'Foot à 7 / Petit camp',
    );
    // Foot à 7 has no "MC": Mabiala goes to the bench; Ibara finds GB taken.
    expect(composition.titulaires.map((t) => t.poste)).toEqual(['BU', 'GB']);
    expect(composition.remplacants.map((r) => r.joueur_id)).toEqual(['j10', 'j7', 'j12']);
    expect(messages).toEqual([
      "Mabiala & <Fils> passe sur le banc : son poste n'existe pas en Foot à 7 / Petit camp.",
      "Ibara passe sur le banc : son poste n'existe pas en Foot à 7 / Petit camp.",
    ]);
  });
});

describe('feuille de match', () => {
  it('escapes names in the pitch picture and shortens the long ones', () => {
    const svg = svgTerrain(SCHEMAS_TACTIQUES['4-3-3 Offensif'] ?? [], [
      { ...joueur('j10', 'Ba & <Fils>', 10), poste: 'MC' },
      { ...joueur('j9', 'Loukoula Prince « Le Bombardier »', 9), poste: 'BU' },
    ]);
    expect(svg).toContain('Ba &amp; &lt;Fils&gt;');
    expect(svg).not.toContain('<Fils>');
    expect(svg).toContain('>Loukoula Prin…<');
  });

  it('lists the starters in the scheme order and the substitutes with positions', () => {
    const doc = completerDocumentMatch(documentEssai(), {
      schema_tactique: '4-3-3 Offensif',
      composition: COMPOSITION,
    });
    expect(doc.illustrationSvg?.description).toBe('Terrain en 4-3-3 Offensif');
    const sections = doc.sections ?? [];
    expect(sections.map((s) => s.titre).slice(-3)).toEqual([
      'Composition tactique — 4-3-3 Offensif',
      'Titulaires (3/11)',
      'Remplaçants (1)',
    ]);
    expect(sections.at(-2)?.points).toEqual([
      'N° 1 · Ngoma — Gardien de but (GB)',
      'N° 10 · Mabiala & <Fils> — Milieu axial (MC)',
      'N° 9 · Loukoula — Avant-centre (BU)',
    ]);
    expect(sections.at(-1)?.points).toEqual(['N° 12 · Bouanga — Défenseur central']);
    // The print page carries the same picture, its names escaped once.
    const html = construireGabaritImpression(doc);
    expect(html).toContain('<svg');
    expect(html).toContain('Mabiala &amp; &lt;Fils&gt;');
  });

  it('prints a pitch with names and numbers that poppler reads', async () => {
    const doc = completerDocumentMatch(
      documentEssai({ titre: 'Match de football', entetes: [], lignes: [] }),
      { schema_tactique: '4-3-3 Offensif', composition: COMPOSITION },
    );
    const base64 = await rendrePdfBase64(doc, new ChargeurPdf());
    const dossier = mkdtempSync(join(tmpdir(), 'kalvor-compo-'));
    try {
      const chemin = join(dossier, 'feuille.pdf');
      writeFileSync(chemin, Buffer.from(base64, 'base64'));
      const texte = execFileSync('pdftotext', ['-layout', chemin, '-']).toString();
      // Names and numbers drawn on the pitch and in the lists.
      expect(texte).toContain('Loukoula');
      expect(texte).toContain('N° 9 · Loukoula — Avant-centre (BU)');
      expect(texte).toContain('N° 12 · Bouanga — Défenseur central');
      expect(texte).toContain('Remplaçants (1)');
      // Free positions show their code on the pitch.
      expect(texte).toMatch(/\bDCG\b/);
      // A page image to look at.
      const captures = '/tmp/saison-captures';
      mkdirSync(captures, { recursive: true });
      execFileSync('pdftoppm', [
        '-png',
        '-r',
        '60',
        '-f',
        '1',
        '-l',
        '1',
        chemin,
        join(captures, 'feuille-match-unitaire'),
      ]);
    } finally {
      rmSync(dossier, { recursive: true, force: true });
    }
  });
});
