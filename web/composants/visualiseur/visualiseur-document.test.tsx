import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { documentEssai } from '../../documents/document-essai.fixture';
import { nomFichierJournal } from '../../documents';
import type { Orientation } from '../../documents';
import { catalogueModules } from '../../core';
import {
  documentCertificat,
  donneesCertificatModule,
  MESSAGES_TITRE,
  nomFichierTitre,
  SLOGAN_FABRICANT,
} from '../../formation';
import { STRUCTURE_DEFAUT } from '../../types';
import { VisualiseurDocument } from './visualiseur-document';

const sorties = vi.hoisted(() => ({ enregistrerPdf: vi.fn() }));
vi.mock('../../documents', async (original) => ({
  ...(await original<typeof import('../../documents')>()),
  enregistrerPdf: sorties.enregistrerPdf,
  imprimerDocument: vi.fn(),
}));

afterEach(() => {
  cleanup();
  localStorage.clear();
});

it('re-renders on an orientation change without remembering it, and saves under its name', async () => {
  sorties.enregistrerPdf.mockResolvedValue({ ok: true, message: '' });
  const construire = vi.fn((o: Orientation) => documentEssai({ orientation: o }));
  render(
    <VisualiseurDocument
      construire={construire}
      orientationInitiale="landscape"
      nomFichier={nomFichierJournal}
      surFermer={vi.fn()}
    />,
  );
  fireEvent.click(screen.getByTestId('orientation-apercu-portrait'));
  expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
  expect(construire).toHaveBeenLastCalledWith('portrait');
  expect(localStorage.getItem('kalvor-doc-orientation-v1')).toBeNull();
  fireEvent.click(screen.getByTestId('apercu-telecharger-pdf'));
  await waitFor(() => expect(screen.getByRole('status').textContent).toBe('PDF enregistré.'));
  expect(sorties.enregistrerPdf.mock.calls[0][1]).toBe('Journal-Audit-SHA256-qvn-portrait.pdf');
});

it("shows a certificate in the maker's layout, a name with markup as text, an empty box for a missing picture, and the caller's messages", async () => {
  sorties.enregistrerPdf.mockResolvedValue({ ok: true, message: '' });
  const donnees = donneesCertificatModule(catalogueModules[0], undefined, '<b>Awa</b> Mabiala');
  const signature = 'data:image/png;base64,iVBORw0KGgo=';
  render(
    <VisualiseurDocument
      construire={(orientation) =>
        documentCertificat({ ...donnees, orientation }, STRUCTURE_DEFAUT, { signature })
      }
      orientationInitiale="portrait"
      nomFichier={() => nomFichierTitre(donnees)}
      messages={MESSAGES_TITRE}
      surFermer={vi.fn()}
    />,
  );
  const feuille = screen.getByTestId('doc-a4-certificat');
  expect(screen.getByTestId('certificat-apprenant').textContent).toBe('<b>Awa</b> Mabiala');
  expect(feuille.querySelector('b')).toBeNull();
  expect(feuille.textContent).toContain('Décerné à');
  expect(feuille.textContent).toContain(`Réf. : ${donnees.reference}`);
  expect(feuille.textContent).toContain(`KALVOR — ${SLOGAN_FABRICANT}`);
  expect(feuille.textContent).not.toContain(STRUCTURE_DEFAUT.nomOrganisme);
  // Signature given, stamp and logo missing: only the signature is drawn.
  expect([...feuille.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual([
    signature,
  ]);
  fireEvent.click(screen.getByTestId('apercu-telecharger-pdf'));
  await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Titre PDF enregistré.'));
  expect(sorties.enregistrerPdf.mock.calls.at(-1)?.[1]).toBe(
    `Certificat-KALVOR-${donnees.reference}.pdf`,
  );
});
