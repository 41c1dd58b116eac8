// The matches still to play and the sessions planned, from today on, soonest
// first: the events teammates answer for.
import {
  EVENEMENTS_OUVERTS,
  jourDe,
  moduleParTable,
  motifEvenementFerme,
  TABLE_MATCHS,
  TABLE_SEANCES,
  type ValeursFiche,
} from '../../core';
import type { SourceFiches } from '../module';

export interface EvenementOuvert {
  table: string;
  id: string;
  /** "Match · 12/01/2027 · Étoile du Nord" or "Séance · 12/01/2027 · Physique & Endurance". */
  titre: string;
}

function texte(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur).trim();
}

export function evenementsOuverts(
  parTable: Readonly<Record<string, readonly ValeursFiche[]>>,
  aujourdhui: number,
): EvenementOuvert[] {
  const liste: (EvenementOuvert & { jour: number })[] = [];
  for (const table of [TABLE_MATCHS, TABLE_SEANCES]) {
    const regle = EVENEMENTS_OUVERTS[table];
    for (const fiche of parTable[table] ?? []) {
      if (typeof fiche.id !== 'string' || motifEvenementFerme(table, fiche, aujourdhui)) continue;
      const detail =
        table === TABLE_MATCHS ? texte(fiche.adversaire_nom) : texte(fiche.theme_travail);
      const date = texte(fiche[regle.champDate]);
      liste.push({
        table,
        id: fiche.id,
        titre: [regle.libelle, date, detail].filter((p) => p !== '').join(' · '),
        jour: jourDe(date) ?? Number.MAX_SAFE_INTEGER,
      });
    }
  }
  liste.sort((a, b) => a.jour - b.jour || a.titre.localeCompare(b.titre, 'fr'));
  return liste.map(({ table, id, titre }) => ({ table, id, titre }));
}

/** Both event tables as the source holds them (the shared copy on a phone). */
export async function lireTablesEvenements(
  source: SourceFiches,
): Promise<Record<string, ValeursFiche[]>> {
  const resultat: Record<string, ValeursFiche[]> = {};
  for (const table of [TABLE_MATCHS, TABLE_SEANCES]) {
    const module = moduleParTable(table);
    resultat[table] = module ? await source.lire(module, false) : [];
  }
  return resultat;
}
