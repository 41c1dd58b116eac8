import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { documentEssai } from '../../documents/document-essai.fixture';
import { nomFichierJournal } from '../../documents';
import type { Orientation } from '../../documents';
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
