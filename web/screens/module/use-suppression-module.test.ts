import { act, renderHook } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { moduleParId } from '../../core';
import { sourceLocale, type SourceFiches } from './source';
import { useSuppressionModule } from './use-suppression-module';

const module = moduleParId('module1')!;

function monter(peutSupprimer: boolean, supprimer: SourceFiches['supprimer']) {
  const messages: string[] = [];
  const apres = vi.fn();
  const recharger = vi.fn(() => Promise.resolve());
  const vue = renderHook(() =>
    useSuppressionModule({
      module,
      source: { ...sourceLocale, supprimer },
      utilisateur: 'kossi',
      permissions: { peutEcrire: true, peutSupprimer },
      afficherMessage: (m) => messages.push(m),
      apresSuppression: apres,
      recharger,
      signalerDonneesModifiees: () => undefined,
    }),
  );
  return { vue, messages, apres, recharger };
}

it.each([
  ['accepted', () => Promise.resolve({ ok: true }), '2 élément(s) supprimé(s) définitivement.', 1],
  [
    'refused',
    () => Promise.resolve({ ok: false, message: '' }),
    "Suppression refusée par l'appareil maître.",
    0,
  ],
  [
    'thrown',
    () => Promise.reject(new Error('disque plein')),
    'Suppression impossible : disque plein',
    0,
  ],
] as const)(
  'confirms a deletion the source %s',
  async (_cas, supprimer, message, rechargements) => {
    const { vue, messages, apres, recharger } = monter(true, supprimer);
    act(() => vue.result.current.demanderSuppression(['a', 'b'], 'deux'));
    expect(vue.result.current.suppression).toEqual({ ids: ['a', 'b'], sujet: 'deux' });
    await act(() => vue.result.current.confirmerSuppression());
    expect(vue.result.current.suppression).toBeNull();
    expect(messages).toEqual([message]);
    expect(recharger).toHaveBeenCalledTimes(rechargements);
    expect(apres.mock.calls).toEqual(rechargements ? [[new Set(['a', 'b'])]] : []);
  },
);

it('asks nothing of a role without the delete right', () => {
  const supprimer = vi.fn(() => Promise.resolve({ ok: true }));
  const { vue, messages } = monter(false, supprimer);
  act(() => vue.result.current.demanderSuppression(['a'], 'une'));
  expect(vue.result.current.suppression).toBeNull();
  expect(messages).toEqual(["Votre rôle ne permet pas la suppression d'enregistrements."]);
});
