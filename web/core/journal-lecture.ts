// Reads of the journal for its screen: the newest entries through the time
// index, and the whole journal in pages so a check of a long chain never
// holds the page for one large read.
import { db as baseParDefaut, type BaseKalvor, type EntreeJournal } from './base';

export const TAILLE_PAGE_JOURNAL = 500;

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
 * id). Each page is one ranged read strictly after the previous page's last
 * time; a full page gives back its trailing entries of one time, which the
 * next page starts with, so equal times are never split, lost or repeated.
 * The next page is asked for before `traiter` runs on the current one, so
 * the store reads while the caller works. `traiter` returns false to stop.
 */
export async function parcourirJournal(
  traiter: (page: EntreeJournal[]) => boolean | Promise<boolean>,
  taille: number = TAILLE_PAGE_JOURNAL,
  base: BaseKalvor = baseParDefaut,
): Promise<void> {
  let suivante: Promise<PageJournal> = lirePage(undefined, taille, base);
  for (;;) {
    const { page, pleine } = await suivante;
    if (page.length === 0) return;
    if (pleine) suivante = lirePage(page[page.length - 1].horodatage, taille, base);
    // A read started ahead and never awaited must not surface as unhandled.
    else suivante = Promise.resolve({ page: [], pleine: false });
    suivante.catch(() => undefined);
    if ((await traiter(page)) === false || !pleine) return;
  }
}

interface PageJournal {
  page: EntreeJournal[];
  pleine: boolean;
}

/** One page strictly after `depuis`, cut at its last whole time. */
async function lirePage(
  depuis: string | undefined,
  taille: number,
  base: BaseKalvor,
): Promise<PageJournal> {
  const requete =
    depuis === undefined
      ? base.journal.orderBy('horodatage')
      : base.journal.where('horodatage').above(depuis);
  // A plain ranged read with a count: the store answers it in one request.
  const page = await requete.limit(taille).toArray();
  if (page.length < taille) return { page, pleine: false };
  const dernier = page[page.length - 1].horodatage;
  let fin = page.length;
  while (fin > 0 && page[fin - 1].horodatage === dernier) fin--;
  // A whole page of one time: read that time whole, in id order.
  return {
    page:
      fin > 0
        ? page.slice(0, fin)
        : await base.journal.where('horodatage').equals(dernier).toArray(),
    pleine: true,
  };
}
