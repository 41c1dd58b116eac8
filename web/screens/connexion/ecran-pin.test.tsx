import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BaseKalvor } from '../../core';
import { GardeEssais, type CompteSession } from '../../security';
import { EcranPin, texteEtat } from './ecran-pin';

afterEach(cleanup);

const compte: CompteSession = {
  id: 'p',
  identifiant: 'chef',
  nom_complet: 'Chef',
  role: 'proprietaire',
  actif: true,
  sel_hex: '00'.repeat(16),
  pin_hash_hex: 'bon',
};

describe('ligne d’état du PIN', () => {
  it.each([
    ['', false, 'Saisissez vos 6 chiffres'],
    ['123', false, 'Saisie en cours : 3 / 6 chiffres'],
    ['123456', false, '6 / 6 chiffres saisis — prêt à déverrouiller'],
    ['123456', true, 'Vérification sécurisée…'],
  ])('%j (vérification %s)', (pin, verification, texte) => {
    expect(texteEtat(pin, verification)).toBe(texte);
  });

  it('says a wrong PIN until the next digit, and counts a wait down', () => {
    expect(texteEtat('', false, true)).toBe('Code PIN erroné — saisissez vos 6 chiffres');
    expect(texteEtat('1', false, false)).toBe('Saisie en cours : 1 / 6 chiffres');
    expect(texteEtat('', false, true, 29_400)).toBe('Nouvel essai possible dans 30 s');
  });

  it('makes the sixth wrong PIN wait, and the wait survives a new screen', async () => {
    const base = new BaseKalvor(`test-pin-${Math.random()}`);
    const essais = new GardeEssais(base);
    const deriver = vi.fn(() => Promise.resolve('mauvais'));
    const ecran = (
      <EcranPin
        comptes={[compte]}
        motif=""
        surDeverrouillage={vi.fn()}
        deriver={deriver}
        essais={essais}
      />
    );
    const { unmount } = render(ecran);
    for (let i = 0; i < 5; i += 1) {
      fireEvent.change(screen.getByTestId('login-pin'), { target: { value: '654321' } });
      fireEvent.submit(screen.getByTestId('ecran-connexion'));
      await vi.waitFor(() => expect(deriver).toHaveBeenCalledTimes(i + 1));
      await vi.waitFor(() => expect(screen.getByTestId('login-pin')).toHaveProperty('value', ''));
    }
    await vi.waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe(
        "Code PIN incorrect. Veuillez réessayer. Trop d'essais erronés. Nouvel essai possible dans 30 s.",
      ),
    );
    expect(screen.getByTestId('bouton-deverrouiller')).toHaveProperty('disabled', true);
    unmount();
    render(ecran);
    await vi.waitFor(() =>
      expect(screen.getByTestId('etat-pin').textContent).toMatch(/^Nouvel essai possible dans/),
    );
    expect(deriver).toHaveBeenCalledTimes(5);
    base.close();
  });

  it('says a wrong PIN once, in one red line, with the dots in error', async () => {
    const deriver = vi.fn(() => Promise.resolve('mauvais'));
    const { container } = render(
      <EcranPin comptes={[compte]} motif="" surDeverrouillage={vi.fn()} deriver={deriver} />,
    );
    fireEvent.change(screen.getByTestId('login-pin'), { target: { value: '654321' } });
    fireEvent.submit(screen.getByTestId('ecran-connexion'));
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'Code PIN incorrect. Veuillez réessayer.',
    );
    const rouges = [...container.querySelectorAll('.kalvor-message-erreur')];
    expect(rouges.map((e) => e.textContent)).toEqual(['Code PIN incorrect. Veuillez réessayer.']);
    expect(container.querySelectorAll('[data-etat="erreur"]')).toHaveLength(6);
    expect(screen.getByTestId('login-pin').getAttribute('aria-invalid')).toBe('true');
  });
});

describe('pavé numérique', () => {
  it('stops at six digits, enables OK only then, and refuses five digits on submit', async () => {
    const deriver = vi.fn((pin: string) => Promise.resolve(pin === '123456' ? 'bon' : 'mauvais'));
    const surDeverrouillage = vi.fn();
    render(
      <EcranPin
        comptes={[compte]}
        motif=""
        surDeverrouillage={surDeverrouillage}
        deriver={deriver}
      />,
    );
    const touche = (n: string) => fireEvent.click(screen.getByRole('button', { name: n }));
    const ok = screen.getByRole('button', { name: 'OK' });
    for (const c of '12345') touche(c);
    expect(ok).toHaveProperty('disabled', true);
    fireEvent.submit(screen.getByTestId('ecran-connexion'));
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'Saisissez votre code PIN personnel à 6 chiffres.',
    );
    expect(deriver).not.toHaveBeenCalled();
    for (const c of '67') touche(c);
    expect(screen.getByTestId<HTMLInputElement>('login-pin').value).toBe('123456');
    fireEvent.change(screen.getByTestId('login-pin'), { target: { value: '12x4' } });
    expect(screen.getByTestId<HTMLInputElement>('login-pin').value).toBe('124');
    fireEvent.click(screen.getByRole('button', { name: 'Effacer le dernier chiffre' }));
    for (const c of '3456') touche(c);
    expect(screen.getByTestId<HTMLInputElement>('login-pin').value).toBe('123456');
    fireEvent.click(ok);
    await vi.waitFor(() => expect(surDeverrouillage).toHaveBeenCalledWith(compte));
    expect(screen.getByText('Session verrouillée — Déverrouillage local par PIN')).toBeTruthy();
  });
});
