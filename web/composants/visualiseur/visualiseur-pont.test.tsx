import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { documentEssai } from '../../documents/document-essai.fixture';
import { VisualiseurA4, type ProprietesVisualiseur } from './visualiseur-a4';

const pont = vi.hoisted(() => ({
  natif: false,
  rendrePagesPdf: vi.fn(),
  partagerFichier: vi.fn(),
}));

vi.mock('../../bridge', () => ({
  renduPdfNatifDisponible: () => pont.natif,
  rendrePagesPdf: pont.rendrePagesPdf,
  partagerFichier: pont.partagerFichier,
}));

afterEach(() => {
  cleanup();
  pont.natif = false;
  vi.clearAllMocks();
});

function props(partiel: Partial<ProprietesVisualiseur>): ProprietesVisualiseur {
  return {
    document: documentEssai({ titre: 'Journal' }),
    typeDocument: 'liste',
    surChangementOrientation: vi.fn(),
    surImprimer: vi.fn(),
    surEnregistrerPdf: vi.fn(),
    surFermer: vi.fn(),
    ...partiel,
  };
}

it('shows the mobile host page images when it can draw them', async () => {
  pont.natif = true;
  pont.rendrePagesPdf.mockResolvedValue({
    ok: true,
    pages: [
      { dataUrl: 'data:image/png;base64,AAAA', widthPx: 1200, heightPx: 1697 },
      { dataUrl: 'data:image/png;base64,BBBB', widthPx: 1200, heightPx: 1697 },
    ],
  });
  const genererPdf = vi.fn().mockResolvedValue({ ok: true, base64: 'JVBER' });
  render(<VisualiseurA4 {...props({ genererPdf })} />);
  const image = await screen.findByTestId('apercu-page-pdf-native');
  expect(image.getAttribute('alt')).toBe('Page PDF 1 sur 2 — Journal');
  expect(screen.getByTestId('visualiseur-a4-interne').getAttribute('data-pdf-source')).toBe(
    'native-pdfrenderer',
  );
  expect(pont.rendrePagesPdf).toHaveBeenCalledWith('JVBER', 1200);
  // The generated PDF is kept and shared without a second generation.
  pont.partagerFichier.mockResolvedValue({
    ok: true,
    message: 'Fenêtre de partage Android ouverte.',
  });
  fireEvent.click(screen.getByTestId('apercu-partager'));
  await waitFor(() =>
    expect(screen.getByRole('status').textContent).toBe('Fenêtre de partage Android ouverte.'),
  );
  expect(genererPdf).toHaveBeenCalledTimes(1);
  expect(pont.partagerFichier).toHaveBeenCalledWith(
    'document-kalvor-portrait.pdf',
    'application/pdf',
    'JVBER',
    'Journal',
  );
});

it('falls back to saving when the PDF cannot be generated for sharing', async () => {
  const surEnregistrerPdf = vi.fn();
  const genererPdf = vi.fn().mockResolvedValue({ ok: false });
  render(<VisualiseurA4 {...props({ genererPdf, surEnregistrerPdf, nomFichierPdf: 'x.pdf' })} />);
  expect(screen.getByTestId('visualiseur-a4-interne').getAttribute('data-pdf-source')).toBe(
    'a4-proportionnel',
  );
  fireEvent.click(screen.getByTestId('apercu-partager'));
  await waitFor(() => expect(surEnregistrerPdf).toHaveBeenCalledTimes(1));
  expect(pont.partagerFichier).not.toHaveBeenCalled();
});

it('says so when sharing fails', async () => {
  const genererPdf = vi.fn().mockRejectedValue(new Error('boom'));
  render(<VisualiseurA4 {...props({ genererPdf })} />);
  fireEvent.click(screen.getByTestId('apercu-partager'));
  await waitFor(() =>
    expect(screen.getByRole('status').textContent).toBe('Partage PDF impossible.'),
  );
});
