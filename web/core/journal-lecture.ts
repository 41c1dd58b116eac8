// Reads of the journal for its screen: the newest entries through the time
// index, and the whole journal in pages so a check of a long chain never
// holds the page for one large read.
import { db as baseParDefaut, type BaseKalvor, type EntreeJournal } from './base';

export const TAILLE_PAGE_JOURNAL = 2_000;

/** The `nombre` newest entries, newest first, without reading the rest of the table. */
export function lireJournalRecent(
  nombre: number,
  base: BaseKalvor = baseParDefaut,
): Promise<EntreeJournal[]> {
  return base.journal.orderBy('horodatage').reverse().limit(nombre).toArray();
}

export function compterJournal(base: BaseKalvor = baseParDefaut): Promise<number> {
  return base.journal.count();
}

/**
 * Hands the journal to `traiter` page by page in journal order (time, then
 * id). Each page starts after the last entry handed over: at its time,
 * skipping the entries of that same time already seen, so equal times split
 * across two pages are neither lost nor repeated. `traiter` returns false to stop.
 */
export async function parcourirJournal(
  traiter: (page: EntreeJournal[]) => boolean | Promise<boolean>,
  taille: number = TAILLE_PAGE_JOURNAL,
  base: BaseKalvor = baseParDefaut,
): Promise<void> {
  let depuis: string | undefined;
  let dejaVus = 0;
  for (;;) {
    const requete =
      depuis === undefined
        ? base.journal.orderBy('horodatage')
        : base.journal.where('horodatage').aboveOrEqual(depuis);
    const page = await requete.offset(dejaVus).limit(taille).toArray();
    if (page.length === 0) return;
    if ((await traiter(page)) === false) return;
    if (page.length < taille) return;
    const dernier = page[page.length - 1].horodatage;
    let memeTemps = 0;
    for (let i = page.length - 1; i >= 0 && page[i].horodatage === dernier; i--) memeTemps++;
    dejaVus = dernier === depuis ? dejaVus + memeTemps : memeTemps;
    depuis = dernier;
  }
}
