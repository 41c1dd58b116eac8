// Creates the owner account on an empty device, with its recovery code
// (returned once, to be shown once). The hashes are computed before
// the store's transaction opens: IndexedDB would commit a transaction left
// waiting on PBKDF2.
import { creerCompteInitial, type BaseKalvor, type Compte } from '../core';
import { deriverEmpreinte, genererSel, uuid } from './crypto';
import { preparerSecours } from './secours';
import type { Structure } from '../types';

export async function creerProprietaire(
  identifiantSaisi: string,
  pin: string,
  structure: Structure,
  base?: BaseKalvor,
  deriver: (secret: string, sel: string) => Promise<string> = deriverEmpreinte,
): Promise<{ compte: Compte; codeSecours: string }> {
  const identifiant = identifiantSaisi.trim();
  const sel_hex = genererSel();
  const pin_hash_hex = await deriver(pin, sel_hex);
  const compte: Compte = {
    id: uuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: structure.signataireNom || identifiant,
    role: 'proprietaire',
    sel_hex,
    pin_hash_hex,
    actif: true,
    cree_le: new Date().toISOString(),
  };
  const { code, secours } = await preparerSecours(compte.id, deriver);
  return { compte: await creerCompteInitial(compte, structure, base, secours), codeSecours: code };
}
