// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { documentEssai } from '../document-essai.fixture';
import { ChargeurPdf, rendrePdfBase64 } from './rendu-pdf';
import { LONGUEUR_MAX_CELLULE_PDF, LONGUEUR_MOT_PDF, textePdf } from './textes-pdf';

const ZW = '\u200b';

describe('textes du PDF', () => {
  it.each([
    ['un texte ordinaire reste tel quel', 'Gaël « Le Mur » Mabiala', 'Gaël « Le Mur » Mabiala'],
    ['un mot de 24 caractères reste entier', 'x'.repeat(24), 'x'.repeat(24)],
    [
      'un mot plus long reçoit des points de coupure',
      'x'.repeat(50),
      `${'x'.repeat(24)}${ZW}${'x'.repeat(24)}${ZW}xx`,
    ],
    ['un emoji n’est jamais coupé en deux', '⚽'.repeat(25), `${'⚽'.repeat(24)}${ZW}⚽`],
  ])('%s', (_cas, texte, attendu) => {
    expect(textePdf(texte)).toBe(attendu);
  });

  it('cuts a text too long for its place and says how long it was', () => {
    const t = textePdf('a b '.repeat(300), LONGUEUR_MAX_CELLULE_PDF);
    expect(t.startsWith('a b '.repeat(100))).toBe(true);
    expect(t.endsWith(' […] (texte coupé : 1\u202f200 caractères)')).toBe(true);
    // No run of characters longer than a word the layout can place.
    const coupe = textePdf('x'.repeat(1000), 60);
    expect(coupe.split(/[\s\u200b]/u).every((m) => Array.from(m).length <= LONGUEUR_MOT_PDF)).toBe(
      true,
    );
  });

  it('prints a 1 MB unbroken field in a list and on a sheet, every row kept', async () => {
    const enorme = 'x'.repeat(1_000_000);
    const doc = documentEssai({
      lignes: [
        ['A1', enorme],
        ['A2', 'fin du tableau'],
      ],
      pairesFiche: [{ libelle: 'Observations', valeur: enorme }],
    });
    const octets = Buffer.from(await rendrePdfBase64(doc, new ChargeurPdf()), 'base64');
    const dossier = mkdtempSync(join(tmpdir(), 'kalvor-pdf-long-'));
    try {
      const chemin = join(dossier, 'long.pdf');
      writeFileSync(chemin, octets);
      const texte = execFileSync('pdftotext', [chemin, '-']).toString().replace(/\s+/g, ' ');
      expect(texte).toContain('fin du tableau');
      expect(texte.match(/\(texte coupé : 1 000 000 caractères\)/g)).toHaveLength(2);
    } finally {
      rmSync(dossier, { recursive: true, force: true });
    }
  });
});
