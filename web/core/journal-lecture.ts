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

/** A stretch of the journal in time order: strictly after `apres`, up to `jusqua` included. */
export interface BornesJournal {
  apres?: string;
  jusqua?: string;
}

/**
 * Times that cut the journal into `parts` stretches of about equal length,
 * as bounds for `parcourirJournal`: stretch k runs after cut k−1 up to cut k
 * included, the last one to the end. A cut is always a whole time, so equal
 * times stay in one stretch. Read from the time index's keys, one entry each.
 */
export async function coupesJournal(
  parts: number,
  base: BaseKalvor = baseParDefaut,
): Promise<BornesJournal[]> {
  const total = await compterJournal(base);
  const coupes: string[] = [];
  for (let k = 1; k < parts; k++) {
    const [temps] = (await base.journal
      .orderBy('horodatage')
      .offset(Math.max(0, Math.floor((total * k) / parts) - 1))
      .limit(1)
      .keys()) as string[];
    if (temps !== undefined && (coupes.length === 0 || temps > coupes[coupes.length - 1])) {
      coupes.push(temps);
    }
  }
  return [...coupes, undefined].map((jusqua, k) => ({ apres: coupes[k - 1], jusqua }));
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
  bornes: BornesJournal = {},
): Promise<void> {
  let suivante: Promise<PageJournal> = lirePage(bornes.apres, bornes.jusqua, taille, base);
  for (;;) {
    const { page, pleine } = await suivante;
    if (page.length === 0) return;
    if (pleine) suivante = lirePage(page[page.length - 1].horodatage, bornes.jusqua, taille, base);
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

/** One page strictly after `depuis` and up to `jusqua`, cut at its last whole time. */
async function lirePage(
  depuis: string | undefined,
  jusqua: string | undefined,
  taille: number,
  base: BaseKalvor,
): Promise<PageJournal> {
  const index = base.journal.where('horodatage');
  const requete =
    depuis === undefined
      ? jusqua === undefined
        ? base.journal.orderBy('horodatage')
        : index.belowOrEqual(jusqua)
      : jusqua === undefined
        ? index.above(depuis)
        : index.between(depuis, jusqua, false, true);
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
