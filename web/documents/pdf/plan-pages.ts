// Which page of the PDF each piece of a document lands on, read from the
// library's own layout pass. The on-screen sheets are cut from this plan, so
// page n on screen holds what page n on paper holds, whatever the row heights.
//
// The library moves an unbreakable block (a table row, the signature) to the
// next page after laying it out, and then corrects the recorded page only of
// the first line of a text that carries an `id`. So each marked piece is a
// text leaf with an id, and only its start position is read.

/** Marks carried by the nodes of a definition (in headlineLevel, which the library only hands back). */
export const MARQUE_PLAN = {
  ligne: (rang: number): string => `ligne:${rang}`,
  paire: (rang: number): string => `paire:${rang}`,
  section: (rang: number): string => `section:${rang}`,
  totaux: 'totaux',
  somme: 'somme',
  signature: 'signature',
  illustration: 'illustration',
} as const;

/** Page (from 0) of every piece of a document; null for a piece it does not have. */
export interface PlanPages {
  total: number;
  lignes: number[];
  paires: number[];
  sections: number[];
  totaux: number | null;
  somme: number | null;
  signature: number | null;
  illustration: number | null;
}

/** What the library tells a page-break hook about one laid-out node. */
export interface InfoNoeudPdf {
  headlineLevel?: unknown;
  startPosition?: { pageNumber?: number };
  pages?: number;
}

/** The id that makes the library keep a marked text's page right; unique per marked text. */
export function idPlan(marqueTexte: string): string {
  return `kalvor-plan-${marqueTexte.replace(':', '-')}`;
}

/** The pair of members that marks a text leaf for the plan. */
export function marquer(marqueTexte: string): { headlineLevel: string; id: string } {
  return { headlineLevel: marqueTexte, id: idPlan(marqueTexte) };
}

export interface EnregistreurPlan {
  /**
   * The library's page-break hook. It never asks for a break: it only notes
   * where each marked node went. It takes one parameter on purpose: the
   * library then skips building the lists of neighbouring nodes, which is
   * quadratic in the number of nodes.
   */
  crochet: (info: InfoNoeudPdf) => boolean;
  plan: (tailles: { lignes: number; paires: number; sections: number }) => PlanPages;
}

export function enregistreurPlan(): EnregistreurPlan {
  const pages = new Map<string, number>();
  let total = 1;
  const crochet = (info: InfoNoeudPdf): boolean => {
    if (typeof info.pages === 'number' && info.pages > total) total = info.pages;
    const marque = info.headlineLevel;
    const numero = info.startPosition?.pageNumber;
    if (typeof marque === 'string' && typeof numero === 'number') {
      const page = numero - 1;
      const deja = pages.get(marque);
      if (deja === undefined || page < deja) pages.set(marque, page);
    }
    return false;
  };
  const plan: EnregistreurPlan['plan'] = (tailles) => {
    const page = (marque: string): number | null => pages.get(marque) ?? null;
    // A row whose cells are all empty leaves no trace: it sits with the row before it.
    const suite = (n: number, marque: (rang: number) => string): number[] => {
      const resultat: number[] = [];
      for (let i = 0; i < n; i += 1) {
        const lue = page(marque(i));
        resultat.push(lue ?? (i > 0 ? resultat[i - 1] : 0));
      }
      return resultat;
    };
    return {
      total,
      lignes: suite(tailles.lignes, MARQUE_PLAN.ligne),
      paires: suite(tailles.paires, MARQUE_PLAN.paire),
      sections: suite(tailles.sections, MARQUE_PLAN.section),
      totaux: page(MARQUE_PLAN.totaux),
      somme: page(MARQUE_PLAN.somme),
      signature: page(MARQUE_PLAN.signature),
      illustration: page(MARQUE_PLAN.illustration),
    };
  };
  return { crochet, plan };
}
