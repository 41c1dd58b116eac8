import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { creerPileFermeture, FournisseurFermeture } from '../../../composants';
import { dateFrDuJour, SaisieDate, type ProprietesSaisieDate } from '.';

type Options = Partial<Omit<ProprietesSaisieDate, 'valeur' | 'onChange'>> & { initiale?: string };

/** The field as the record form uses it: a controlled value held by the parent. */
function monter(options: Options = {}) {
  const { initiale = '', ...reste } = options;
  const changements: string[] = [];
  function Parent() {
    const [valeur, setValeur] = useState(initiale);
    return (
      <div>
        <SaisieDate
          id="f-date_match"
          cle="date_match"
          libelle="Date du match"
          valeur={valeur}
          onChange={(v) => {
            changements.push(v);
            setValeur(v);
          }}
          {...reste}
        />
        <button type="button">Ailleurs</button>
      </div>
    );
  }
  const pile = creerPileFermeture();
  render(
    <FournisseurFermeture pile={pile}>
      <Parent />
    </FournisseurFermeture>,
  );
  return { pile, champ: screen.getByTestId('champ-date_match') as HTMLInputElement, changements };
}

function taper(champ: HTMLInputElement, texte: string) {
  fireEvent.change(champ, { target: { value: texte } });
}

function erreur(): string | null {
  return screen.queryByTestId('erreur-date-date_match')?.textContent ?? null;
}

function ouvrirCalendrier() {
  fireEvent.click(screen.getByRole('button', { name: 'Ouvrir le calendrier pour Date du match' }));
  return screen.getByRole('dialog', { name: 'Calendrier Date du match' });
}

afterEach(cleanup);

describe('SaisieDate', () => {
  it('masks typed digits and checks them as they come and on leaving', () => {
    const { champ } = monter();
    expect(champ.getAttribute('data-date-fr')).toBe('1');
    expect(champ.getAttribute('inputmode')).toBe('numeric');

    taper(champ, '32');
    expect(erreur()).toBe('Le jour doit être compris entre 01 et 31.');

    taper(champ, '31022026');
    expect(champ.value).toBe('31/02/2026');
    expect(erreur()).toBe("La date 31/02/2026 n'existe pas dans le calendrier.");

    taper(champ, '00052026');
    expect(champ.value).toBe('00/05/2026');
    expect(erreur()).toBe('Le jour doit être compris entre 01 et 31.');
    fireEvent.blur(champ);
    expect(erreur()).toBe("La date 00/05/2026 n'existe pas dans le calendrier.");

    taper(champ, '2026-11-20');
    expect(champ.value).toBe('20/11/2026');
    expect(erreur()).toBeNull();
  });

  it('replaces the whole value with a pasted date', () => {
    const { champ } = monter({ initiale: '12' });
    fireEvent.paste(champ, { clipboardData: { getData: () => ' 2026-11-20T10:00:00Z' } });
    expect(champ.value).toBe('20/11/2026');
    fireEvent.paste(champ, { clipboardData: { getData: () => '31/02/2026' } });
    expect(champ.value).toBe('31/02/2026');
    expect(erreur()).toBe("La date 31/02/2026 n'existe pas dans le calendrier.");
  });

  it('reports a required empty field on leaving, and shows the form error otherwise', () => {
    const onErreur = vi.fn();
    const { champ } = monter({ requis: true, onErreur, erreurExterne: 'Erreur du formulaire.' });
    expect(erreur()).toBe('Erreur du formulaire.');
    fireEvent.blur(champ);
    expect(erreur()).toBe('La date est obligatoire (format JJ/MM/AAAA).');
    expect(onErreur).toHaveBeenLastCalledWith('La date est obligatoire (format JJ/MM/AAAA).');
  });

  it('picks a day from the chosen month and year', () => {
    const { champ, changements } = monter({ initiale: '20/11/2026' });
    const popover = ouvrirCalendrier();
    expect(screen.getByTestId('datepicker-date_match')).toHaveProperty('value', '2026-11-20');
    expect(screen.getByTestId('cal-jour-date_match-20').getAttribute('aria-pressed')).toBe('true');

    fireEvent.change(screen.getByTestId('cal-mois-date_match'), { target: { value: '2' } });
    fireEvent.click(screen.getByTestId('cal-decennie-moins-date_match'));
    expect(screen.getByTestId('cal-annee-date_match')).toHaveProperty('value', '2016');
    expect(popover.querySelectorAll('.kalvor-cal-jour')).toHaveLength(29);

    fireEvent.click(screen.getByTestId('cal-jour-date_match-29'));
    expect(champ.value).toBe('29/02/2016');
    expect(changements.at(-1)).toBe('29/02/2016');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('datepicker-date_match')).toHaveProperty('value', '2016-02-29');
  });

  it('lets the keyboard walk the day grid', () => {
    const { champ } = monter({ initiale: '20/11/2026' });
    ouvrirCalendrier();
    expect(document.activeElement).toBe(screen.getByTestId('cal-jour-date_match-20'));
    fireEvent.keyDown(document.activeElement as Element, { key: 'ArrowDown' });
    fireEvent.keyDown(document.activeElement as Element, { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(screen.getByTestId('cal-jour-date_match-26'));
    fireEvent.keyDown(document.activeElement as Element, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByTestId('cal-jour-date_match-30'));
    fireEvent.click(document.activeElement as Element);
    expect(champ.value).toBe('30/11/2026');
  });

  it('stops the decade buttons at 2050 and 1920', () => {
    monter({ initiale: '01/01/2045' });
    ouvrirCalendrier();
    const annee = screen.getByTestId('cal-annee-date_match');
    fireEvent.click(screen.getByTestId('cal-decennie-plus-date_match'));
    fireEvent.click(screen.getByTestId('cal-decennie-plus-date_match'));
    expect(annee).toHaveProperty('value', '2050');
    for (let i = 0; i < 14; i += 1) fireEvent.click(screen.getByText('-10a'));
    expect(annee).toHaveProperty('value', '1920');
  });

  it("writes today with « Aujourd'hui », clearing the error", () => {
    const { champ } = monter();
    taper(champ, '31022026');
    expect(erreur()).not.toBeNull();
    ouvrirCalendrier();
    fireEvent.click(screen.getByRole('button', { name: "Aujourd'hui" }));
    expect(champ.value).toBe(dateFrDuJour());
    expect(erreur()).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('takes a date from the system picker', () => {
    const { champ } = monter();
    ouvrirCalendrier();
    fireEvent.change(screen.getByTestId('datepicker-date_match'), {
      target: { value: '2027-03-05' },
    });
    expect(champ.value).toBe('05/03/2027');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('closes on Escape without letting the key through, on an outside press and on back', () => {
    const ailleurs = vi.fn();
    const { pile } = monter();
    window.addEventListener('keydown', ailleurs);
    try {
      ouvrirCalendrier();
      fireEvent.keyDown(screen.getByTestId('cal-mois-date_match'), { key: 'Escape' });
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(ailleurs).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener('keydown', ailleurs);
    }

    ouvrirCalendrier();
    fireEvent.mouseDown(screen.getByTestId('cal-annee-date_match'));
    expect(screen.queryByRole('dialog')).not.toBeNull();
    fireEvent.mouseDown(screen.getByText('Ailleurs'));
    expect(screen.queryByRole('dialog')).toBeNull();

    ouvrirCalendrier();
    act(() => expect(pile.fermerDessus()).toBe(true));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(pile.taille()).toBe(0);
  });

  it('selects the day, month or year under the caret on double click', () => {
    const { champ } = monter({ initiale: '20/11/2026' });
    champ.focus();
    champ.setSelectionRange(4, 4);
    fireEvent.click(champ, { detail: 1 });
    fireEvent.doubleClick(champ);
    expect([champ.selectionStart, champ.selectionEnd]).toEqual([3, 5]);
    champ.setSelectionRange(8, 8);
    fireEvent.click(champ, { detail: 1 });
    fireEvent.doubleClick(champ);
    expect([champ.selectionStart, champ.selectionEnd]).toEqual([6, 10]);
  });

  it('cannot be changed when disabled', () => {
    monter({ desactive: true });
    expect(screen.getByTestId('champ-date_match')).toHaveProperty('disabled', true);
    expect(screen.getByTestId('calendrier-date_match')).toHaveProperty('disabled', true);
  });
});
