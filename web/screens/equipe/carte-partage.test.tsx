import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ContexteApp, VALEUR_PAR_DEFAUT } from '../../composants';
import { MESSAGE_SANS_HOTE } from '../../sharing';
import { CartePartage } from './carte-partage';

afterEach(cleanup);

it('says in a plain browser that sharing needs the installed application', async () => {
  const definirMessageEquipe = vi.fn();
  render(
    <ContexteApp.Provider value={{ ...VALEUR_PAR_DEFAUT, definirMessageEquipe }}>
      <CartePartage />
    </ContexteApp.Provider>,
  );
  fireEvent.click(screen.getByTestId('btn-toggle-wifi'));
  await vi.waitFor(() => expect(definirMessageEquipe).toHaveBeenCalledWith(MESSAGE_SANS_HOTE));
});
