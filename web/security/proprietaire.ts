// Creates the owner account on an empty device. The hash is computed before
// the transaction opens: IndexedDB would commit a transaction left waiting
// on PBKDF2. Account, identity and journal entry then land together.
import { ajouterJournal, db, type BaseKalvor, type Compte } from '../core';
import { deriverEmpreinte, genererSel, uuid } from './crypto';
import type { StructureInitiale } from './assistant';

export async function creerProprietaire(
  identifiantSaisi: string,
  pin: string,
  structure: StructureInitiale,
  base: BaseKalvor = db,
  deriver: (secret: string, sel: string) => Promise<string> = deriverEmpreinte,
): Promise<Compte> {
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
  await base.transaction('rw', base.comptes, base.parametres, base.journal, async () => {
    await base.comptes.put(compte);
    await base.parametres.put({ cle: 'structure', valeur: structure });
    await ajouterJournal(
      identifiant,
      'INITIALISATION',
      'appareil_maitre',
      structure.nomOrganisme,
      base,
    );
  });
  return compte;
}
