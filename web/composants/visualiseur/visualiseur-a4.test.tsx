import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { documentEssai } from '../../documents/document-essai.fixture';
import { creerPileFermeture, FournisseurFermeture } from '../fermeture';
import { genererPdfPour, VisualiseurA4, type ProprietesVisualiseur } from './visualiseur-a4';

afterEach(cleanup);

function ouvrir(partiel: Partial<ProprietesVisualiseur> = {}) {
  const surFermer = vi.fn();
  const lignes = Array.from({ length: 40 }, (_, i) => [`Ligne ${i + 1}`, String(i)]);
  const props: ProprietesVisualiseur = {
    document: documentEssai({ lignes, ligneTotaux: ['TOTAL (40)', ''] }),
    typeDocument: 'liste',
    surChangementOrientation: vi.fn(),
    surImprimer: vi.fn(),
    surEnregistrerPdf: vi.fn(),
    surOuvrirExterne: vi.fn(),
    surFermer,
    ...partiel,
  };
  const pile = creerPileFermeture();
  const rendu = render(
    <FournisseurFermeture pile={pile}>
      <VisualiseurA4 {...props} />
    </FournisseurFermeture>,
  );
  return { surFermer, props, rendu, pile };
}

describe('A4 viewer', () => {
  it('pages 40 portrait rows as 18, 18, 4 with the totals and signature on the last page only', () => {
    ouvrir();
    expect(screen.getByTestId('doc-page-ind').textContent).toBe('Page 1 sur 3');
    expect(screen.getByTestId('doc-page-prec')).toHaveProperty('disabled', true);
    expect(screen.getAllByRole('row')).toHaveLength(19);
    expect(screen.queryByText('TOTAL (40)')).toBeNull();
    expect(screen.queryByTestId('doc-a4-signature')).toBeNull();
    fireEvent.click(screen.getByTestId('doc-page-suiv'));
    fireEvent.click(screen.getByTestId('doc-page-suiv'));
    expect(screen.getByTestId('doc-page-ind').textContent).toBe('Page 3 sur 3');
    expect(screen.getByTestId('doc-page-suiv')).toHaveProperty('disabled', true);
    expect(screen.getByText('Ligne 37')).toBeTruthy();
    expect(screen.getByText('TOTAL (40)')).toBeTruthy();
    expect(screen.getByTestId('doc-a4-signature')).toBeTruthy();
    expect(screen.getByText('A4 Portrait · Page 3 sur 3')).toBeTruthy();
  });

  it('goes back to page 1 when the orientation changes', () => {
    const { props, rendu } = ouvrir();
    fireEvent.click(screen.getByTestId('doc-page-suiv'));
    fireEvent.click(screen.getByTestId('orientation-apercu-landscape'));
    expect(props.surChangementOrientation).toHaveBeenCalledWith('landscape');
    rendu.rerender(
      <VisualiseurA4 {...props} document={{ ...props.document, orientation: 'landscape' }} />,
    );
    expect(screen.getByTestId('doc-page-ind').textContent).toBe('Page 1 sur 4');
    expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe(
      'landscape',
    );
  });

  it('closes the menu on the first Escape and the viewer on the second', () => {
    const { surFermer } = ouvrir();
    fireEvent.click(screen.getByTestId('doc-menu-plus-actions'));
    expect(screen.getByTestId('apercu-ouvrir-externe')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByTestId('apercu-ouvrir-externe')).toBeNull();
    expect(surFermer).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(surFermer).toHaveBeenCalledTimes(1);
  });

  it('on Back closes the menu first, then the viewer, then leaves Back to the shell', () => {
    const { surFermer, pile } = ouvrir();
    fireEvent.click(screen.getByTestId('doc-menu-plus-actions'));
    act(() => void pile.fermerDessus());
    expect(screen.queryByTestId('apercu-ouvrir-externe')).toBeNull();
    expect(surFermer).not.toHaveBeenCalled();
    act(() => void pile.fermerDessus());
    expect(surFermer).toHaveBeenCalledTimes(1);
  });

  it('switches to manual zoom on + and shows the status of a save', async () => {
    let finir: () => void = () => undefined;
    const surEnregistrerPdf = vi.fn(() => new Promise<void>((ok) => (finir = ok)));
    ouvrir({ surEnregistrerPdf });
    // jsdom has no layout: the stage counts as its 240 px floor, 240 / 794 wide.
    expect(screen.getByTestId('doc-zoom-pct').textContent).toBe('30 %');
    fireEvent.click(screen.getByTestId('doc-zoom-plus'));
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(screen.getByTestId('doc-zoom-pct').textContent).toBe('42 %');
    fireEvent.click(screen.getByTestId('doc-zoom-fit'));
    expect(screen.getByTestId('doc-zoom-pct').textContent).toBe('30 %');
    fireEvent.click(screen.getByTestId('apercu-telecharger-pdf'));
    expect(screen.getByRole('status').textContent).toBe('Enregistrement du PDF A4 Portrait…');
    await act(async () => {
      finir();
      await Promise.resolve();
    });
    expect(screen.getByRole('status').textContent).toBe('');
  });

  it('keeps a record sheet on one page and shows its amount in words', () => {
    ouvrir({
      typeDocument: 'fiche',
      document: documentEssai({
        entetes: [],
        lignes: [],
        pairesFiche: [{ libelle: 'Somme', valeur: '10 FCFA', estMontant: true }],
        mentionSommeEnLettres: 'Dix francs CFA',
      }),
    });
    expect(screen.getByTestId('doc-page-ind').textContent).toBe('Page 1 sur 1');
    expect(screen.getByTestId('doc-a4-somme-lettres').textContent).toContain('Dix francs CFA.');
  });
});

describe('genererPdfPour', () => {
  it('returns the PDF, or the reason it could not be made', async () => {
    expect(await genererPdfPour(() => Promise.resolve('JVBERi0='))).toEqual({
      ok: true,
      base64: 'JVBERi0=',
    });
    expect(await genererPdfPour(() => Promise.reject(new Error('police absente')))).toEqual({
      ok: false,
      message: 'Génération du PDF impossible : police absente',
    });
  });
});
