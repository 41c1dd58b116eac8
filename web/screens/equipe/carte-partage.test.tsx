import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { FournisseurApplication, VALEUR_PAR_DEFAUT } from '../../composants';
import { MESSAGE_SANS_HOTE } from '../../sharing';
import { CartePartage } from './carte-partage';

afterEach(cleanup);

it('says in a plain browser that sharing needs the installed application', async () => {
  const definirMessageEquipe = vi.fn();
  render(
    <FournisseurApplication valeur={{ ...VALEUR_PAR_DEFAUT, definirMessageEquipe }}>
      <CartePartage />
    </FournisseurApplication>,
  );
  fireEvent.click(screen.getByTestId('btn-toggle-wifi'));
  await vi.waitFor(() => expect(definirMessageEquipe).toHaveBeenCalledWith(MESSAGE_SANS_HOTE));
});
