import { expect, it } from 'vitest';
import { moduleParId } from '../core';
import { STRUCTURE_DEFAUT } from '../types';
import { libelleAffichage, recapitulatifFiche } from './recapitulatif-whatsapp';
import type { ModuleSource } from './types';

it.each([
  ['Durée (min)', 'duree_minutes', 'entier', 'Durée'],
  ['Joueur / Parrain / Dépense', 'contributeur_poste', 'texte', 'Joueur / Parrain / Dépense'],
  ['Frais de', 'frais', 'texte', 'Frais'],
  ['Nom du joueur : ', 'nom', 'texte', 'Nom du joueur'],
  ['Pointure, quartier & ...', 'obs', 'texte', 'Pointure, quartier'],
  ["Numéro d'", 'num', 'texte', 'Numéro'],
  ['Distance parcourue', 'km_parcourus', 'entier', 'Kilométrage'],
  ['(auto)', 'x', 'texte', '(auto)'],
  ['Objectif   / Montant', 'montant_attendu', 'montant', 'Objectif / Montant'],
])('label %s reads %s', (libelle, cle, type, attendu) => {
  expect(libelleAffichage({ libelle, cle, type })).toBe(attendu);
});

it('lists amounts and non-empty fields under a bold heading', () => {
  const module5 = moduleParId('module5') as unknown as ModuleSource;
  const texte = recapitulatifFiche(
    module5,
    {
      code_operation: 'CAI-1',
      contributeur_poste: '  ',
      montant_attendu: 50000,
      statut: 'Clôturé',
    },
    { ...STRUCTURE_DEFAUT, niveaux: [], nomOrganisme: 'AS Quartier' },
  );
  expect(texte.split('\n')).toEqual([
    '*AS Quartier — Opération de caisse*',
    '- N° reçu / collecte : CAI-1',
    '- Objectif / Montant : 50 000 FCFA',
    '- Somme versée : 0 FCFA',
    '- Reste à réunir : 0 FCFA',
    '- Statut : Clôturé',
  ]);
});
