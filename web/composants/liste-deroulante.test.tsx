import { cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, expect, it } from 'vitest';
import { ListeDeroulante } from './liste-deroulante';

afterEach(cleanup);

const LONG = 'Opérateur (saisie, sans suppression)';

function Essai({ initiale }: { initiale: string }) {
  const [valeur, setValeur] = useState(initiale);
  return (
    <>
      <ListeDeroulante
        data-testid="liste"
        value={valeur}
        onChange={(e) => setValeur(e.target.value)}
      >
        <option value="a">Lecteur</option>
        <option value="b">{LONG}</option>
      </ListeDeroulante>
      <button type="button" onClick={() => setValeur('a')}>
        remettre
      </button>
    </>
  );
}

it('draws the whole chosen text, following the user and the controlled value', () => {
  const { getByTestId, getByText, container } = render(<Essai initiale="a" />);
  const dessinee = () => container.querySelector('.kalvor-liste-valeur')?.textContent;
  expect(dessinee()).toBe('Lecteur');
  fireEvent.change(getByTestId('liste'), { target: { value: 'b' } });
  expect(dessinee()).toBe(LONG);
  fireEvent.click(getByText('remettre'));
  expect(dessinee()).toBe('Lecteur');
});
