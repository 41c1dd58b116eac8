import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { moduleParId } from '../../../core';
import type { ModuleSource } from '../../../documents';
import { etatDocumentsModule, oublierEtatsDocuments } from './etat-documents';
import { HoteDocumentsModule } from './use-documents-module';

afterEach(() => {
  cleanup();
  oublierEtatsDocuments();
  localStorage.clear();
});

const module5 = moduleParId('module5') as unknown as ModuleSource;
const fiche = { id: 'f1', code_operation: 'CAI-1', montant_attendu: 50000, montant_verse: 0 };

it('shows the requested document and closes it, passing messages to the view', () => {
  const messages: string[] = [];
  render(<HoteDocumentsModule module={module5} afficherMessage={(m) => messages.push(m)} />);
  expect(screen.queryByTestId('visualiseur-a4-interne')).toBeNull();
  act(() => {
    etatDocumentsModule('module5').ouvrir({
      type: 'fiche',
      fiches: [fiche],
      titre: 'Opération de caisse',
    });
  });
  expect(screen.getByTestId('doc-a4-somme-lettres').textContent).toContain(
    'Cinquante mille francs CFA.',
  );
  expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
  fireEvent.click(screen.getByTestId('fermer-apercu'));
  expect(screen.queryByTestId('visualiseur-a4-interne')).toBeNull();
  act(() => etatDocumentsModule('module5').afficher('Bonjour.'));
  expect(messages).toEqual(['Bonjour.']);
});

it('remembers an orientation chosen in the viewer for that kind of document', () => {
  render(<HoteDocumentsModule module={module5} afficherMessage={() => undefined} />);
  act(() =>
    etatDocumentsModule('module5').ouvrir({ type: 'liste', fiches: [fiche, fiche], titre: 'État' }),
  );
  expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe(
    'landscape',
  );
  fireEvent.click(screen.getByTestId('orientation-apercu-portrait'));
  expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
  fireEvent.click(screen.getByTestId('fermer-apercu'));
  act(() =>
    etatDocumentsModule('module5').ouvrir({ type: 'liste', fiches: [fiche], titre: 'État' }),
  );
  expect(screen.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe('portrait');
  expect(JSON.parse(localStorage.getItem('kalvor-doc-orientation-v1') ?? '{}')).toMatchObject({
    liste: 'portrait',
    derniere: 'portrait',
  });
});
