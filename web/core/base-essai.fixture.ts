// Test-only door to the default store: tests empty it between cases and hook
// its tables to simulate failures. Shipped code reaches the store only
// through the named operations of index.ts (lint forbids this file there).
import { db } from './base';

export const baseEssai = db;

/** Empties every table of the default store. */
export async function viderBaseEssai(): Promise<void> {
  await Promise.all(db.tables.map((t) => t.clear()));
}
