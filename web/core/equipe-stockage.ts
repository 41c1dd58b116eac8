// Writes of the team screen: an account, a meta value rewritten from its
// stored state, and the journal entry that records them, in one transaction
// so a refusal or a crash never leaves an account without its entry.
import { db as baseParDefaut, type BaseKalvor, type Compte, type EntreeJournal } from './base';
import { ajouterJournalDansTransaction } from './journal-stockage';

export interface EntreeJournalDemandee {
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
}

export interface EcritureEquipe {
  compte?: Compte;
  /**
   * Rewrites one meta value from what is stored now, read inside the
   * transaction. Returning undefined cancels the whole write.
   */
  meta?: { cle: string; modifier: (actuelle: unknown) => unknown };
  /** The entry, or a function of the meta value just written. */
  journal?: EntreeJournalDemandee | ((meta: unknown) => EntreeJournalDemandee);
}

export interface ResultatEcritureEquipe {
  /** True when the meta modifier cancelled: nothing was written. */
  annule: boolean;
  /** The meta value as written, when one was asked for. */
  meta?: unknown;
  journal?: EntreeJournal;
}

class Annulation extends Error {}

export async function ecrireEquipe(
  ecriture: EcritureEquipe,
  base: BaseKalvor = baseParDefaut,
): Promise<ResultatEcritureEquipe> {
  const resultat: ResultatEcritureEquipe = { annule: false };
  // Appends outside the store's own transactions queue behind one another;
  // this one joins the queue so it never chains to the same last entry.
  const travail = base.fileJournal.then(() =>
    base.transaction('rw', base.comptes, base.meta, base.journal, async () => {
      if (ecriture.meta) {
        const entree = await base.meta.get(ecriture.meta.cle);
        const valeur = ecriture.meta.modifier(entree?.valeur);
        if (valeur === undefined) throw new Annulation();
        await base.meta.put({ cle: ecriture.meta.cle, valeur });
        resultat.meta = valeur;
      }
      if (ecriture.compte) await base.comptes.put(ecriture.compte);
      if (ecriture.journal) {
        const demande =
          typeof ecriture.journal === 'function'
            ? ecriture.journal(resultat.meta)
            : ecriture.journal;
        const { utilisateur, action, cible, details } = demande;
        resultat.journal = await ajouterJournalDansTransaction(
          base,
          utilisateur,
          action,
          cible,
          details,
        );
      }
    }),
  );
  base.fileJournal = travail.catch(() => undefined);
  try {
    await travail;
  } catch (erreur) {
    if (erreur instanceof Annulation) return { annule: true };
    throw erreur;
  }
  return resultat;
}
