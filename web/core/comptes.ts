// The stored accounts, and the creation of the first one on an empty device.
// That account, the club identity and the journal entry land in one
// transaction, like every other write of the store: a failure leaves none of
// the three behind.
import { db as baseParDefaut, type BaseKalvor, type Compte } from './base';
import { ajouterJournalDansTransaction } from './journal-stockage';
import { ecrireStructureDansTransaction } from './structure-stockage';

export async function creerCompteInitial(
  compte: Compte,
  structure: { nomOrganisme: string },
  base: BaseKalvor = baseParDefaut,
  secours?: SecoursProprietaire,
): Promise<Compte> {
  const tables = [base.comptes, base.parametres, base.journal, base.meta];
  await base.transaction('rw', tables, async () => {
    await base.comptes.put(compte);
    if (secours) await base.meta.put({ cle: CLE_SECOURS_PROPRIETAIRE, valeur: secours });
    await ecrireStructureDansTransaction(base, structure);
    await ajouterJournalDansTransaction(
      base,
      compte.identifiant,
      'INITIALISATION',
      'appareil_maitre',
      structure.nomOrganisme,
    );
  });
  return compte;
}

/** Meta key of the owner's recovery code: a salted hash, never the code. */
export const CLE_SECOURS_PROPRIETAIRE = 'secours_proprietaire';

export interface SecoursProprietaire {
  compte_id: string;
  sel_hex: string;
  empreinte_hex: string;
  cree_le: string;
}

export interface ChangementAcces {
  /** The account's new PIN hash and salt; absent when the PIN stays. */
  pin?: { sel_hex: string; pin_hash_hex: string };
  /** A new recovery code's record; absent when it stays. */
  secours?: SecoursProprietaire;
  journal: { utilisateur: string; action: string; details: string };
}

/**
 * Replaces an account's PIN, its recovery code or both, with their journal
 * entry, in one transaction: a PIN never changes unjournalled, and a
 * recovery that sets a new PIN also consumes the code it used.
 */
export async function changerAccesCompte(
  compteId: string,
  changement: ChangementAcces,
  base: BaseKalvor = baseParDefaut,
): Promise<Compte> {
  return base.transaction('rw', base.comptes, base.meta, base.journal, async () => {
    const compte = await base.comptes.get(compteId);
    if (!compte) throw new Error('Compte introuvable sur cet appareil.');
    const apres: Compte = changement.pin ? { ...compte, ...changement.pin } : compte;
    if (changement.pin) await base.comptes.put(apres);
    if (changement.secours) {
      await base.meta.put({ cle: CLE_SECOURS_PROPRIETAIRE, valeur: changement.secours });
    }
    const { utilisateur, action, details } = changement.journal;
    await ajouterJournalDansTransaction(base, utilisateur, action, `compte:${compte.id}`, details);
    return apres;
  });
}

export function lireComptes(base: BaseKalvor = baseParDefaut): Promise<Compte[]> {
  return base.comptes.toArray();
}

export function lireCompte(
  id: string,
  base: BaseKalvor = baseParDefaut,
): Promise<Compte | undefined> {
  return base.comptes.get(id);
}

/** Stores an account as given; accounts are revoked, never deleted. */
export async function enregistrerCompte(
  compte: Compte,
  base: BaseKalvor = baseParDefaut,
): Promise<Compte> {
  await base.comptes.put(compte);
  return compte;
}
