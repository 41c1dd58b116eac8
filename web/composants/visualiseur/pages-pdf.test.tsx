// @vitest-environment node
// The viewer's sheets against the real PDF: each page on screen must hold
// what poppler reads on the same page of the exported file.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterAll, describe, expect, it } from 'vitest';
import { documentEssai } from '../../documents/document-essai.fixture';
import { rendrePdf, type OptionsDocument } from '../../documents';
import { FeuilleA4 } from './feuille-a4';
import { pagesDuPlan } from './regles-visualiseur';

const dossier = mkdtempSync(join(tmpdir(), 'kalvor-pages-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const ENTETES = ['Matricule', 'Nom', 'Poste', 'Téléphone', 'Statut', 'Observations'];
const marque = (i: number): string => `R${i}X`;

function liste(n: number, texte: (i: number) => string = () => 'Milieu'): OptionsDocument {
  return documentEssai({
    entetes: ENTETES,
    alignements: ENTETES.map(() => 'left'),
    lignes: Array.from({ length: n }, (_, i) => [
      marque(i),
      `Joueur ${i}`,
      'Milieu',
      '+242061234567',
      'Actif',
      texte(i),
    ]),
  });
}

interface Lu {
  pages: number;
  texteDePage: (n: number) => string;
}

async function exporter(doc: OptionsDocument, nom: string) {
  const rendu = await rendrePdf(doc);
  const chemin = join(dossier, `${nom}.pdf`);
  writeFileSync(chemin, Buffer.from(rendu.base64, 'base64'));
  const info = execFileSync('pdfinfo', [chemin]).toString();
  const lu: Lu = {
    pages: Number(/Pages:\s+(\d+)/.exec(info)?.[1]),
    texteDePage: (n) =>
      execFileSync('pdftotext', ['-f', String(n), '-l', String(n), chemin, '-']).toString(),
  };
  if (!rendu.plan) throw new Error('no page plan');
  return { lu, pages: pagesDuPlan(doc, rendu.plan) };
}

const texteEcran = (html: string): string => html.replace(/<[^>]+>/g, ' ');

/** Each row marker sits on the same page on screen and on paper, and nowhere else. */
async function verifierListe(doc: OptionsDocument, nom: string): Promise<number> {
  const { lu, pages } = await exporter(doc, nom);
  expect(pages).toHaveLength(lu.pages);
  pages.forEach((page, n) => {
    const papier = lu.texteDePage(n + 1);
    const ecran = texteEcran(
      renderToStaticMarkup(
        <FeuilleA4
          doc={doc}
          typeDocument="liste"
          page={page}
          numeroPage={n + 1}
          totalPages={pages.length}
        />,
      ),
    );
    expect(ecran).toContain(`Page ${n + 1} sur ${lu.pages}`);
    expect(papier).toContain(`Page ${n + 1} sur ${lu.pages}`);
    doc.lignes.forEach((_, i) => {
      const ici = page.lignes.some((l) => l[0] === marque(i));
      expect({ rang: i, page: n + 1, papier: papier.includes(marque(i)) }).toEqual({
        rang: i,
        page: n + 1,
        papier: ici,
      });
      expect(ecran.includes(marque(i))).toBe(ici);
    });
    expect(papier.includes('Fait à')).toBe(page.signature);
    expect(ecran.includes('Fait à')).toBe(page.signature);
  });
  return pages.length;
}

describe('viewer pages are the PDF pages', () => {
  it('keeps a short list on one page with its signature', async () => {
    expect(await verifierListe(liste(3), 'courte')).toBe(1);
  });

  it('moves to page 2 exactly what the PDF moves when a list just overflows', async () => {
    // The smallest list whose PDF takes two pages: whatever its end holds
    // (the last row, or only the signature) must be on page 2 on screen too.
    let n = 8;
    let doc = liste(n);
    for (; n < 40; n += 1) {
      doc = liste(n);
      const { lu } = await exporter(doc, `essai-${n}`);
      if (lu.pages > 1) break;
    }
    expect(await verifierListe(doc, 'juste')).toBe(2);
  });

  it('follows the PDF when long texts make rows of very different heights', async () => {
    const long = (i: number): string =>
      i % 3 === 0 ? `Observation détaillée ${i} `.repeat(12) : `Court ${i}`;
    const doc = { ...liste(60, long), orientation: 'landscape' as const };
    expect(await verifierListe(doc, 'longue')).toBeGreaterThan(2);
  });

  it('puts the boxes of a long sheet and its signature on the pages the PDF does', async () => {
    const paires = Array.from({ length: 14 }, (_, i) => ({
      libelle: `Champ ${i}`,
      valeur: `P${i}Q ${'valeur détaillée '.repeat(i % 2 === 0 ? 20 : 2)}`,
      pleineLargeur: i % 2 === 0,
    }));
    const doc = documentEssai({ entetes: [], lignes: [], alignements: [], pairesFiche: paires });
    const { lu, pages } = await exporter(doc, 'fiche');
    expect(pages).toHaveLength(lu.pages);
    expect(lu.pages).toBeGreaterThan(1);
    pages.forEach((page, n) => {
      const papier = lu.texteDePage(n + 1);
      const ecran = texteEcran(
        renderToStaticMarkup(
          <FeuilleA4
            doc={doc}
            typeDocument="fiche"
            page={page}
            numeroPage={n + 1}
            totalPages={pages.length}
          />,
        ),
      );
      paires.forEach((_, i) => {
        // A box cut by the page end starts on the page the plan names.
        if (page.paires.includes(i)) expect(papier).toContain(`P${i}Q`);
        expect(ecran.includes(`P${i}Q`)).toBe(page.paires.includes(i));
      });
      expect(papier.includes('Fait à')).toBe(page.signature);
    });
  });
});
