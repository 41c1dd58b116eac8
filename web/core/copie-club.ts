// The store side of the host's copy of the club: whether the store is empty
// (a new browser, cleared data), and bringing a whole club back into it in
// one transaction: module records, identity, accounts as stored and the
// journal with its chain, then one journal entry saying so.
import { db as baseParDefaut, type BaseKalvor, type Compte, type EntreeJournal } from './base';
import { catalogueModules } from './catalogue';
import { ajouterJournalDansTransaction } from './journal-stockage';
import { restaurerDisponibilites } from './disponibilites';
import { ecrireStructureDansTransaction } from './structure-stockage';
import { estObjet } from '../commun';

export const ACTION_RESTAURATION_COPIE = 'RESTAURATION_COPIE_HOTE';
export const MESSAGE_BASE_NON_VIDE =
  "La base locale contient déjà un club : la copie n'a rien remplacé.";

/** What a copy carries back, already checked member by member. */
export interface ContenuCopieClub {
  structure?: Record<string, unknown>;
  tables: Record<string, unknown[]>;
  comptes: unknown[];
  journal: unknown[];
  /** Teammates' answers; a copy from an earlier version has none. */
  disponibilites?: unknown[];
}

export interface ResultatRestaurationCopie {
  fiches: number;
  comptes: number;
  journal: number;
}

function avecCleTexte(valeur: unknown): valeur is Record<string, unknown> & { id: string } {
  return estObjet(valeur) && typeof valeur.id === 'string' && valeur.id !== '';
}

/** No account, no record, no journal entry: nothing a copy could overwrite. */
export async function baseEstVide(base: BaseKalvor = baseParDefaut): Promise<boolean> {
  const comptes = await base.comptes.count();
  if (comptes > 0) return false;
  const journal = await base.journal.count();
  if (journal > 0) return false;
  for (const module of catalogueModules) {
    if ((await base.tableFiches(module.table).count()) > 0) return false;
  }
  return true;
}

/** Accounts exactly as stored (salted hashes included): the copy gives them back as they were. */
export function lireComptesStockes(base: BaseKalvor = baseParDefaut): Promise<Compte[]> {
  return base.comptes.toArray();
}

/**
 * Brings the club back into an empty store. Everything lands in one
 * transaction, which first checks the store is still empty (another tab may
 * have created a club meanwhile): a store error, or a club found there,
 * leaves the store as it was.
 */
export async function restaurerCopieClub(
  contenu: ContenuCopieClub,
  utilisateur: string,
  details: string,
  base: BaseKalvor = baseParDefaut,
): Promise<ResultatRestaurationCopie> {
  const tables = catalogueModules.map((m) => ({
    table: base.tableFiches(m.table),
    fiches: (contenu.tables[m.table] ?? []).filter(avecCleTexte),
  }));
  const comptes = contenu.comptes.filter(avecCleTexte) as unknown as Compte[];
  const journal = contenu.journal.filter(
    (e) => avecCleTexte(e) && typeof e.horodatage === 'string',
  ) as unknown as EntreeJournal[];
  const reponses = restaurerDisponibilites(contenu.disponibilites);
  const portee = [
    ...tables.map((t) => t.table),
    base.comptes,
    base.parametres,
    base.journal,
    base.disponibilites,
  ];
  return await base.transaction('rw', portee, async () => {
    if ((await base.comptes.count()) > 0 || (await base.journal.count()) > 0) {
      throw new Error(MESSAGE_BASE_NON_VIDE);
    }
    for (const { table } of tables) {
      if ((await table.count()) > 0) throw new Error(MESSAGE_BASE_NON_VIDE);
    }
    let fiches = 0;
    for (const { table, fiches: liste } of tables) {
      if (liste.length > 0) await table.bulkPut(liste as never[]);
      fiches += liste.length;
    }
    if (contenu.structure) await ecrireStructureDansTransaction(base, contenu.structure);
    if (comptes.length > 0) await base.comptes.bulkPut(comptes);
    // The entries keep their hashes: the chain reads as it did.
    if (journal.length > 0) await base.journal.bulkPut(journal);
    if (reponses.length > 0) await base.disponibilites.bulkPut(reponses);
    await ajouterJournalDansTransaction(
      base,
      utilisateur,
      ACTION_RESTAURATION_COPIE,
      'copie_hote',
      details,
    );
    return { fiches, comptes: comptes.length, journal: journal.length };
  });
}
