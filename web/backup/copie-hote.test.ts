import 'fake-indexeddb/auto';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { BaseKalvor, enregistrerCompte, enregistrerFiche, type Compte } from '../core';
import { GardienCopieClub, type EtatCopieHote } from './index';

const COMPTE: Compte = {
  id: 'compte-1',
  identifiant: 'capitaine',
  nom_complet: 'Capitaine',
  role: 'proprietaire',
  sel_hex: 'ab'.repeat(16),
  pin_hash_hex: 'cd'.repeat(32),
  actif: true,
  cree_le: '2027-01-01T00:00:00.000Z',
};

type Fenetre = { __KALVOR_HOTE__?: unknown };
let recues: string[] = [];
let refus: string | null = null;
let numero = 0;

beforeEach(() => {
  recues = [];
  refus = null;
  (window as unknown as Fenetre).__KALVOR_HOTE__ = {
    invoke: (commande: string, a: Record<string, unknown>) => {
      if (commande !== 'ecrire_copie_club') return Promise.reject('inconnue');
      if (refus) return Promise.reject(refus);
      recues.push(String(a.contenuJson));
      return Promise.resolve(null);
    },
  };
});

afterEach(() => {
  delete (window as unknown as Fenetre).__KALVOR_HOTE__;
});

async function sonder(condition: () => boolean): Promise<void> {
  for (let i = 0; i < 200 && !condition(); i++) await new Promise((ok) => setTimeout(ok, 10));
}

it('attend que les changements se calment, jamais pour une base sans compte', async () => {
  const base = new BaseKalvor(`copie-hote-essai-${++numero}`);
  const etats: EtatCopieHote[] = [];
  const arreter = new GardienCopieClub({
    base,
    delaiMs: 30,
    ouvrier: false,
    surEtat: (e) => etats.push(e),
  }).demarrer();
  await new Promise((ok) => setTimeout(ok, 120));
  expect(recues).toEqual([]);

  // Three writes in a row: the copy that follows holds all three.
  await enregistrerCompte(COMPTE, base);
  await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Un' }, 'capitaine', false, base);
  await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Deux' }, 'capitaine', false, base);
  const joueurs = (texte: string | undefined): number =>
    texte
      ? (JSON.parse(texte) as { sauvegarde: { joueurs_quorvane: unknown[] } }).sauvegarde
          .joueurs_quorvane.length
      : 0;
  await sonder(() => joueurs(recues.at(-1)) === 2);
  expect(joueurs(recues.at(-1))).toBe(2);
  expect(etats.at(-1)?.derniere).toBeDefined();

  // A refusal by the host is kept for the settings, and the next change tries again.
  refus = 'Écriture de la copie du club impossible : disque plein';
  await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Trois' }, 'capitaine', false, base);
  await sonder(() => etats.at(-1)?.erreur !== undefined);
  expect(etats.at(-1)?.erreur).toBe(refus);
  refus = null;
  arreter();
  const avant = recues.length;
  await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Quatre' }, 'capitaine', false, base);
  await new Promise((ok) => setTimeout(ok, 100));
  expect(recues).toHaveLength(avant);
});

it('écrit quand même une copie quand les changements ne se calment jamais', async () => {
  const base = new BaseKalvor(`copie-hote-essai-${++numero}`);
  await enregistrerCompte(COMPTE, base);
  const arreter = new GardienCopieClub({
    base,
    delaiMs: 60,
    attenteMaxMs: 150,
    ouvrier: false,
  }).demarrer();
  // A change every 20 ms: the quiet delay alone would never end.
  for (let i = 0; i < 40 && recues.length === 0; i++) {
    await enregistrerFiche('joueurs_quorvane', { nom_surnom: `J${i}` }, 'capitaine', false, base);
    await new Promise((ok) => setTimeout(ok, 20));
  }
  arreter();
  expect(recues.length).toBeGreaterThan(0);
});
