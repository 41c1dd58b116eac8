// Creation of the first account on an empty device. Account, club identity
// and the journal entry land in one transaction, like every other write of
// the store: a failure leaves none of the three behind.
import { db as baseParDefaut, type BaseKalvor, type Compte } from './base';
import { ajouterJournalDansTransaction } from './journal-stockage';
import { ecrireStructureDansTransaction } from './structure-stockage';

export async function creerCompteInitial(
  compte: Compte,
  structure: { nomOrganisme: string },
  base: BaseKalvor = baseParDefaut,
): Promise<Compte> {
  await base.transaction('rw', base.comptes, base.parametres, base.journal, async () => {
    await base.comptes.put(compte);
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
