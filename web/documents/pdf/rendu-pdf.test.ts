// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { documentEssai } from '../document-essai.fixture';
import {
  ChargeurPdf,
  ClientOuvrierPdf,
  MESSAGE_IMAGE_ILLISIBLE,
  rendrePdfBase64,
} from './rendu-pdf';

it('renders a real landscape A4 PDF that poppler reads', async () => {
  const chargeur = new ChargeurPdf();
  const lignes = Array.from({ length: 60 }, (_, i) => [`L${i}`, 'é'.repeat(300)]);
  // An empty identity and very long cell texts must still give a document.
  const doc = documentEssai({
    orientation: 'landscape',
    lignes,
    mentionSommeEnLettres: 'Mille francs CFA',
  });
  doc.structure = {
    ...doc.structure,
    nomOrganisme: '',
    mentionsDroite: '',
    villeSignature: '',
    signataireFonction: '',
  };
  const base64 = await rendrePdfBase64(doc, chargeur);
  const octets = Buffer.from(base64, 'base64');
  expect(octets.subarray(0, 5).toString('latin1')).toBe('%PDF-');
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-doc-'));
  try {
    const chemin = join(dossier, 'essai.pdf');
    writeFileSync(chemin, octets);
    const info = execFileSync('pdfinfo', [chemin]).toString();
    expect(info).toMatch(/Page size:\s+841\.89 x 595\.28 pts/);
    expect(Number(/Pages:\s+(\d+)/.exec(info)?.[1])).toBeGreaterThan(1);
    const texte = execFileSync('pdftotext', ['-layout', chemin, '-']).toString();
    expect(texte).toContain('ÉTAT — CAISSE');
    expect(texte).toMatch(/A4 Paysage · Page 1 sur \d+/);
    expect(texte).toContain('Fait à ________, le 01/12/2026');
    expect(texte).toContain('Le Responsable');
  } finally {
    rmSync(dossier, { recursive: true, force: true });
  }
});

it('reports an undecodable imported picture as an error', async () => {
  const doc = documentEssai();
  doc.structure = {
    ...doc.structure,
    afficherLogo: true,
    logoDataUrl: 'data:image/png;base64,AAAA',
  };
  await expect(rendrePdfBase64(doc, new ChargeurPdf())).rejects.toThrow(MESSAGE_IMAGE_ILLISIBLE);
});

it('renders on the calling thread when the worker cannot start', async () => {
  const ouvrier = {
    onmessage: null,
    onerror: null as ((e: { preventDefault(): void }) => void) | null,
    postMessage() {
      setTimeout(() => ouvrier.onerror?.({ preventDefault: () => undefined }), 0);
    },
    terminate() {},
  };
  const client = new ClientOuvrierPdf(() => ouvrier as unknown as Worker);
  const { base64 } = await client.rendre(documentEssai({ lignes: [['a', 'b']] }));
  expect(Buffer.from(base64, 'base64').subarray(0, 5).toString('latin1')).toBe('%PDF-');
});

it('keeps long words, dates and many columns inside the page of lists, sheets and certificates, every character kept', async () => {
  const entetes = [
    'Matricule',
    'Date',
    'Nom',
    'Tél',
    'Poste',
    'Pied',
    'N°',
    'Buts',
    'Statut',
    'Obs.',
  ];
  const adresse = 'https://exemple.org/club/joueurs/kevin-mba-fiche-complete-saison-2026';
  const ligne = ['J-001', '01/02/2026', 'Kévin', '+242061234567', 'Milieu', 'Droit', '10', '3'];
  const nom = 'ASPLATEAU'.repeat(20);
  const paires = [
    { libelle: 'Lien', valeur: adresse.repeat(2) },
    { libelle: 'Code', valeur: '-'.repeat(90) },
    { libelle: 'Notes', valeur: adresse.repeat(4), pleineLargeur: true },
  ];
  const apprenant = 'AWAMBOUNGOU'.repeat(12);
  const cas = [
    {
      doc: documentEssai({
        entetes,
        lignes: [[...ligne, 'Titulaire', adresse]],
        alignements: entetes.map(() => 'left'),
      }),
      valeurs: [nom, ...ligne, adresse],
    },
    {
      doc: documentEssai({ orientation: 'landscape', entetes: [], pairesFiche: paires }),
      valeurs: [nom, ...paires.map((p) => p.valeur)],
    },
    {
      doc: documentEssai({
        entetes: [],
        modeOfficielKalvor: {
          typeTitre: 'certificat',
          apprenant,
          corpsTexte: '',
          corpsTextePdf: ` certifie que ${apprenant} a réussi.`,
          dateReussite: '01/12/2026',
          dateDelivrance: '02/12/2026',
          lignesTableau: [['Apprenant', apprenant]],
          fabricant: {
            nom: 'KALVOR',
            slogan: 'Slogan.',
            responsable: 'Le Nom',
            ville: 'Brazzaville',
          },
        },
      }),
      valeurs: [apprenant],
    },
  ];
  const dossier = mkdtempSync(join(tmpdir(), 'kalvor-doc-'));
  try {
    for (const [i, { doc, valeurs }] of cas.entries()) {
      doc.structure = { ...doc.structure, nomOrganisme: nom };
      const chemin = join(dossier, `${i}.pdf`);
      writeFileSync(chemin, Buffer.from(await rendrePdfBase64(doc, new ChargeurPdf()), 'base64'));
      const bbox = execFileSync('pdftotext', ['-bbox', chemin, '-']).toString();
      const largeurPage = Number(/<page width="([\d.]+)"/.exec(bbox)?.[1]);
      const mots = [...bbox.matchAll(/<word [^>]*xMax="([\d.]+)"[^>]*>([^<]*)</g)];
      expect(mots.length).toBeGreaterThan(0);
      // The right margin is 28 pt.
      for (const [, xMax, mot] of mots) {
        expect(Number(xMax), mot).toBeLessThanOrEqual(largeurPage - 27);
      }
      // Words as placed, without the reader's joining of hyphens at line ends.
      const texte = mots.map(([, , mot]) => mot).join('');
      for (const v of valeurs) expect(texte).toContain(v.replace(/\s/g, ''));
    }
  } finally {
    rmSync(dossier, { recursive: true, force: true });
  }
});
