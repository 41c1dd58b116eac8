import { expect, it } from 'vitest';
import { moduleParId } from '../../core';
import {
  enregistrerDansSource,
  sourceLocale,
  supprimerDansSource,
  type ReponseEnregistrement,
  type ReponseSuppression,
  type SourceFiches,
} from './source';

const module = moduleParId('module1')!;
const contexte = { utilisateur: 'kossi', modeFormation: false };

it.each<[string, () => Promise<ReponseEnregistrement>, ReponseEnregistrement]>([
  [
    'saved',
    () => Promise.resolve({ ok: true, fiche: { id: 'a' } }),
    { ok: true, fiche: { id: 'a' } },
  ],
  [
    'refused',
    () => Promise.resolve({ ok: false, conflit: true, message: 'modifiée ailleurs' }),
    { ok: false, conflit: true, message: 'modifiée ailleurs' },
  ],
  [
    'failed',
    () => Promise.reject(new Error('disque plein')),
    { ok: false, message: 'Composition non enregistrée : disque plein' },
  ],
  [
    'failed with a text',
    () => Promise.reject('réseau coupé'),
    { ok: false, message: 'Composition non enregistrée : réseau coupé' },
  ],
])('a save the source %s reads as one record', async (_cas, enregistrer, attendu) => {
  const source: SourceFiches = { ...sourceLocale, enregistrer };
  await expect(
    enregistrerDansSource(source, module, {}, contexte, 'Composition non enregistrée'),
  ).resolves.toEqual(attendu);
});

it.each<[string, () => Promise<ReponseSuppression>, ReponseSuppression]>([
  ['accepted', () => Promise.resolve({ ok: true }), { ok: true }],
  ['refused', () => Promise.resolve({ ok: false, message: 'non' }), { ok: false, message: 'non' }],
  [
    'failed',
    () => Promise.reject(new Error('base fermée')),
    { ok: false, message: 'Suppression impossible : base fermée' },
  ],
])('a deletion the source %s reads as one record', async (_cas, supprimer, attendu) => {
  const source: SourceFiches = { ...sourceLocale, supprimer };
  await expect(supprimerDansSource(source, module, ['a'], 'kossi')).resolves.toEqual(attendu);
});
