// The envelope rule of a write to a module record: which version it gets,
// which creation instant it keeps. The store, the phone's client and the
// host (src/lan/enveloppe_fiche.cpp) must give the same answer for the same
// inputs; tests/enveloppe_ecriture_cas.json holds the cases both sides read.

/** Largest whole number a page holds exactly; a version past it would run backwards. */
export const VERSION_MAX = Number.MAX_SAFE_INTEGER;

/** A version as written: a whole number from 0 to VERSION_MAX, else nothing. */
export function versionLue(valeur: unknown): number | undefined {
  return typeof valeur === 'number' &&
    Number.isInteger(valeur) &&
    valeur >= 0 &&
    valeur <= VERSION_MAX
    ? valeur
    : undefined;
}

export interface AvantEcriture {
  /** The record as stored, when there is one. */
  stockee?: { version_enregistrement?: unknown; cree_le?: unknown } | null;
  /** The version the record had when it was deleted (its tombstone), when it was. */
  versionSupprimee?: unknown;
  /** The version the write started from; absent for a creation. */
  versionBase?: unknown;
}

/**
 * The version a write stands on: the stored one (an unreadable one counts
 * 1), else the deleted one, so a re-created record counts on above its
 * tombstone instead of starting again at 1.
 */
export function versionCourante(avant: AvantEcriture): number {
  if (avant.stockee) return versionLue(avant.stockee.version_enregistrement) ?? 1;
  return versionLue(avant.versionSupprimee) ?? 0;
}

/** One above both the current version and the base the writer saw; a creation ignores the base. */
export function versionSuivante(avant: AvantEcriture): number {
  if (!avant.stockee) return versionCourante(avant) + 1;
  return Math.max(versionCourante(avant), versionLue(avant.versionBase) ?? 0) + 1;
}

export interface EnveloppeEcrite {
  version_enregistrement: number;
  op_uuid: string;
  cree_le: string;
  modifie_le: string;
}

/** The envelope members a write sets, whatever the incoming values say. */
export function enveloppeEcriture(
  avant: AvantEcriture,
  ecriture: { opUuid: string; maintenant: string },
): EnveloppeEcrite {
  const creeLe = avant.stockee?.cree_le;
  return {
    version_enregistrement: versionSuivante(avant),
    op_uuid: ecriture.opUuid,
    cree_le: typeof creeLe === 'string' ? creeLe : ecriture.maintenant,
    modifie_le: ecriture.maintenant,
  };
}
