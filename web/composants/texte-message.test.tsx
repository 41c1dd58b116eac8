import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { decouperMessage, TexteMessage } from './texte-message';

describe('decouperMessage', () => {
  it.each<[string, ReturnType<typeof decouperMessage>]>([
    [
      '3 ligne(s) CSV exportée(s). Fichier enregistré : /home/a/Documents/KALVOR/module1-01-12-2026.csv',
      [
        { texte: '3 ligne(s) CSV exportée(s). Fichier enregistré : ' },
        { texte: 'module1-01-12-2026.csv', dossier: '/home/a/Documents/KALVOR/' },
      ],
    ],
    [
      'PDF enregistré : C:\\Users\\a\\Fiche.pdf.',
      [
        { texte: 'PDF enregistré : ' },
        { texte: 'Fiche.pdf', dossier: 'C:\\Users\\a\\' },
        { texte: '.' },
      ],
    ],
    [
      'Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /home/a/Documents/KALVOR Quorvane/qvn-sauvegarde-1797274273802.kalvor.json',
      [
        { texte: 'Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : ' },
        {
          texte: 'qvn-sauvegarde-1797274273802.kalvor.json',
          dossier: '/home/a/Documents/KALVOR Quorvane/',
        },
      ],
    ],
    [
      'Fichier enregistré dans : C:\\Users\\Jean Dupont\\Documents\\KALVOR Quorvane\\Fiche du joueur.pdf, ouvert.',
      [
        { texte: 'Fichier enregistré dans : ' },
        {
          texte: 'Fiche du joueur.pdf',
          dossier: 'C:\\Users\\Jean Dupont\\Documents\\KALVOR Quorvane\\',
        },
        { texte: ', ouvert.' },
      ],
    ],
    ['Rien à signaler 1/2.', [{ texte: 'Rien à signaler 1/2.' }]],
    [
      'Match du 12/03/2026 : 2/1 à /domicile.',
      [{ texte: 'Match du 12/03/2026 : 2/1 à /domicile.' }],
    ],
  ])('%s', (message, attendu) => {
    expect(decouperMessage(message)).toEqual(attendu);
  });
});

it('shows the folder on demand', () => {
  render(<TexteMessage texte="Enregistré : /tmp/x/y/note.pdf" />);
  expect(screen.queryByText('/tmp/x/y/')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'voir le dossier' }));
  expect(screen.getByText('/tmp/x/y/')).toBeTruthy();
});

describe('Ouvrir le dossier', () => {
  afterEach(() => {
    cleanup();
    delete (window as { __KALVOR_HOTE__?: unknown }).__KALVOR_HOTE__;
  });

  it('is offered in the plain browser only when a desktop host is there', () => {
    render(<TexteMessage texte="Fichier enregistré dans : /tmp/x/y/note.pdf" />);
    expect(screen.queryByTestId('btn-ouvrir-dossier')).toBeNull();
  });

  it.each([
    [null, ''],
    [
      new Error(
        "Seuls les dossiers de vos documents où l'application enregistre peuvent être ouverts.",
      ),
      "Seuls les dossiers de vos documents où l'application enregistre peuvent être ouverts.",
    ],
  ])('asks the host to open the saved file folder (answer %s)', async (reponse, alerte) => {
    const invoke = vi.fn((commande: string) =>
      commande === 'ouvrir_dossier_local' && reponse instanceof Error
        ? Promise.reject(reponse)
        : Promise.resolve(null),
    );
    (window as { __KALVOR_HOTE__?: unknown }).__KALVOR_HOTE__ = { invoke };
    render(<TexteMessage texte="Fichier enregistré dans : /home/a/Documents/KALVOR/liste.pdf" />);
    fireEvent.click(screen.getByTestId('btn-ouvrir-dossier'));
    await vi.waitFor(() =>
      expect(invoke).toHaveBeenCalledWith('ouvrir_dossier_local', {
        chemin: '/home/a/Documents/KALVOR/liste.pdf',
      }),
    );
    if (alerte) await screen.findByText(alerte);
    else {
      await Promise.resolve();
      expect(screen.queryByRole('alert')).toBeNull();
    }
  });
});
