// The browser storage the update flow keeps its dates and versions in. It
// is passed in, so tests can give one that throws; every read or write is
// guarded: a failed read gives nothing, a failed write is ignored.

export interface StockageCles {
  getItem(cle: string): string | null;
  setItem(cle: string, valeur: string): void;
  removeItem(cle: string): void;
}

export function stockageNavigateur(): StockageCles | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function lireCle(stockage: StockageCles | null, cle: string): string | null {
  try {
    const v = stockage?.getItem(cle);
    return typeof v === 'string' ? v : null;
  } catch {
    return null;
  }
}

export function ecrireCle(stockage: StockageCles | null, cle: string, valeur: string): void {
  try {
    stockage?.setItem(cle, valeur);
  } catch {
    // Quota or private mode: the value lives for this run only.
  }
}

export function retirerCle(stockage: StockageCles | null, cle: string): void {
  try {
    stockage?.removeItem(cle);
  } catch {
    // Nothing to undo.
  }
}
