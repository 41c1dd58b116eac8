// Storage side of the audit journal. An append reads the last entry and adds
// its successor, so it must run inside a read-write transaction that covers
// the journal table: either the caller's (record saves and deletions) or one
// of its own, queued behind earlier appends.
import Dexie from 'dexie';
import { HASH_INITIAL, hashEntree, horodatageSuivant, VERSION_CHAINE } from './journal-chaine';
import { uuid } from './identifiants';
import { db as baseParDefaut, type BaseKalvor, type EntreeJournal } from './base';

/** The entry that follows `dernier` in the chain. */
function entreeSuivante(
  dernier: EntreeJournal | undefined,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): EntreeJournal {
  const contenu = {
    horodatage: horodatageSuivant(dernier?.horodatage, Date.now()),
    utilisateur: String(utilisateur),
    action: String(action),
    cible: String(cible),
    details: String(details),
    hash_precedent: dernier?.hash_courant ?? HASH_INITIAL,
    version_chaine: VERSION_CHAINE,
  };
  return { id: uuid(), ...contenu, hash_courant: hashEntree(contenu) };
}

/** Meta key of the last entry known to be written: a tail deleted since shows against it. */
export const CLE_SCEAU_JOURNAL = 'sceau_journal';

export interface SceauJournal {
  horodatage: string;
  hash_courant: string;
}

/**
 * Once the caller's transaction commits, the entry becomes the seal. Written
 * apart, after the commit: a seal never names an entry that was rolled back,
 * and a seal left behind by a crash only names an earlier entry.
 */
function scellerApresCommit(base: BaseKalvor, entree: EntreeJournal): void {
  const tx = Dexie.currentTransaction;
  if (!tx) return;
  const sceau: SceauJournal = { horodatage: entree.horodatage, hash_courant: entree.hash_courant };
  tx.on('complete', () => {
    void Dexie.ignoreTransaction(() =>
      base.meta.put({ cle: CLE_SCEAU_JOURNAL, valeur: sceau }),
    ).catch(() => undefined);
  });
}

/** Appends within the current transaction; hashing is synchronous so it stays alive. */
export async function ajouterJournalDansTransaction(
  base: BaseKalvor,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  const dernier = await base.journal.orderBy('horodatage').last();
  const entree = entreeSuivante(dernier, utilisateur, action, cible, details);
  await base.journal.add(entree);
  scellerApresCommit(base, entree);
  return entree;
}

/**
 * Appends several entries in order within the current transaction, chained
 * to one another in memory: one read of the last entry and one bulk write.
 */
export async function ajouterJournauxDansTransaction(
  base: BaseKalvor,
  utilisateur: string,
  entrees: readonly (readonly [action: string, cible: string, details: string])[],
): Promise<EntreeJournal[]> {
  if (entrees.length === 0) return [];
  let dernier = await base.journal.orderBy('horodatage').last();
  const chainees = entrees.map(([action, cible, details]) => {
    dernier = entreeSuivante(dernier, utilisateur, action, cible, details);
    return dernier;
  });
  await base.journal.bulkAdd(chainees);
  scellerApresCommit(base, chainees[chainees.length - 1]);
  return chainees;
}

function transactionCouvreJournal(): boolean {
  const tx = Dexie.currentTransaction;
  return !!tx && tx.mode === 'readwrite' && tx.storeNames.includes('journal');
}

/** Appends one entry to the audit journal and returns it. */
export function ajouterJournal(
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
  base: BaseKalvor = baseParDefaut,
): Promise<EntreeJournal> {
  // Inside a caller's transaction, queueing would wait on work that waits on us.
  if (transactionCouvreJournal()) {
    return ajouterJournalDansTransaction(base, utilisateur, action, cible, details);
  }
  const travail = base.fileJournal.then(() =>
    base.transaction('rw', base.journal, () =>
      ajouterJournalDansTransaction(base, utilisateur, action, cible, details),
    ),
  );
  // A failed append must not block the ones queued after it.
  base.fileJournal = travail.catch(() => undefined);
  return travail;
}

/** All entries in journal order: time, then id. */
export function lireJournal(base: BaseKalvor = baseParDefaut): Promise<EntreeJournal[]> {
  return base.journal.orderBy('horodatage').toArray();
}

/** The entry written at this time, if the journal still holds one. */
export function lireEntreeJournalA(
  horodatage: string,
  base: BaseKalvor = baseParDefaut,
): Promise<EntreeJournal | undefined> {
  return base.journal.where('horodatage').equals(horodatage).first();
}

/** The entry at this position in journal order (0 the oldest). */
export function lireEntreeJournalAuRang(
  rang: number,
  base: BaseKalvor = baseParDefaut,
): Promise<EntreeJournal | undefined> {
  return base.journal.orderBy('horodatage').offset(rang).first();
}
