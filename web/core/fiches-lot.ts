// Many saves of one module table at once (CSV import). Each record is stamped
// and journalled exactly as a single save would do it, in the given order, but
// all of them share one transaction: a failure anywhere keeps none of them, and
// the store is not reopened and recommitted for every row.
import { db as baseParDefaut, type BaseKalvor, type Fiche } from './base';
import type { ValeursFiche } from './catalogue-types';
import {
  entreeJournalEcriture,
  estampillerFiche,
  identifiantsEcriture,
  moduleDeTable,
  verifierValeursFiche,
} from './fiches';
import { ajouterJournauxDansTransaction } from './journal-stockage';
import { ecrireListeTombstones, lireListeTombstones } from './tombstones';

export interface OptionsEnregistrementLot {
  modeFormation?: boolean;
  base?: BaseKalvor;
  /** Journalled after the records' own entries, in the same transaction (a file import's summary). */
  journalLot?: readonly (readonly [action: string, cible: string, details: string])[];
}

/**
 * Saves `valeurs` in order as if each went through `enregistrerFiche`, and
 * returns the stored records in the same order. A replayed `op_uuid` returns
 * the stored record untouched; an id given twice is revised twice.
 */
export async function enregistrerFiches(
  table: string,
  valeurs: readonly ValeursFiche[],
  utilisateur: string,
  options: OptionsEnregistrementLot = {},
): Promise<Fiche[]> {
  const module = moduleDeTable(table);
  if (!Array.isArray(valeurs)) throw new Error('La liste des fiches est invalide.');
  valeurs.forEach(verifierValeursFiche);
  if (valeurs.length === 0) return [];
  const base = options.base ?? baseParDefaut;
  const modeFormation = options.modeFormation ?? false;
  // One millisecond apart and ending now, so that the list's newest-first
  // order shows the rows as a single save per row would have left them.
  const fin = Date.now();
  const instant = (i: number) => new Date(fin - (valeurs.length - 1 - i)).toISOString();
  const ecritures = valeurs.map((v) => identifiantsEcriture(v));
  const fiches = base.tableFiches(table);

  return base.transaction('rw', [fiches, base.journal, base.meta], async () => {
    const ids = [...new Set(ecritures.map((e) => e.id))];
    const lus = await fiches.bulkGet(ids);
    // What each id holds as the run goes on, so a later row sees an earlier one.
    const courants = new Map<string, Fiche | undefined>(ids.map((id, i) => [id, lus[i]]));
    const aEcrire = new Map<string, Fiche>();
    const resultats: Fiche[] = [];
    const journal: { fiche: Fiche; existant: Fiche | undefined }[] = [];

    for (let i = 0; i < valeurs.length; i += 1) {
      const { id, opUuid } = ecritures[i];
      const existant = courants.get(id);
      if (existant && existant.op_uuid === opUuid) {
        resultats.push(existant);
        continue;
      }
      const fiche = estampillerFiche(module, valeurs[i], existant, {
        id,
        opUuid,
        maintenant: instant(i),
        modeFormation,
      });
      courants.set(id, fiche);
      aEcrire.set(id, fiche);
      resultats.push(fiche);
      journal.push({ fiche, existant });
    }
    await fiches.bulkPut([...aEcrire.values()]);

    if (!modeFormation) {
      const tombstones = await lireListeTombstones(base);
      const restants = tombstones.filter((t) => !(t.table === table && aEcrire.has(t.id)));
      if (restants.length !== tombstones.length) await ecrireListeTombstones(base, restants);
    }
    if (!modeFormation) {
      await ajouterJournauxDansTransaction(base, utilisateur, [
        ...journal.map(({ fiche, existant }) => entreeJournalEcriture(table, fiche, existant)),
        ...(options.journalLot ?? []),
      ]);
    }
    return resultats;
  });
}
