// Sync packages: a plain JSON file carrying one device's records and
// tombstones to another device, merged there record by record. The import is
// checked whole before it touches the store and then written in one
// transaction, so a refused file leaves the store exactly as it was.
import { enregistrerFichierLocal, texteVersBase64 } from '../bridge';
import { catalogueModules, importerPaquetDansBase, lireContenuPaquet, type Fiche } from '../core';
import { fusionnerPaquet, ORIGINE_PAQUET, type ConflitSync } from './fusion-paquet';
import { estObjet } from '../commun';

export const VERSION_FORMAT_PAQUET = 1;
export const TYPE_PAQUET = 'application/json';
export const MESSAGE_PAQUET_INVALIDE = 'Fichier de synchronisation invalide.';

export function nomFichierPaquet(instantMs: number): string {
  return `sync-qvn-${instantMs}.json`;
}

/** The file text, members in their fixed order, indented with two spaces. */
export function textePaquet(
  contenu: { tables: Record<string, Fiche[]>; tombstones: unknown[]; disponibilites?: unknown[] },
  appareil: string,
  genereLe: Date,
): string {
  const tables: Record<string, Fiche[]> = {};
  for (const module of catalogueModules) tables[module.table] = contenu.tables[module.table] ?? [];
  return JSON.stringify(
    {
      version_format: VERSION_FORMAT_PAQUET,
      appareil_emetteur: appareil,
      genere_le: genereLe.toISOString(),
      tables,
      tombstones: contenu.tombstones,
      disponibilites: contenu.disponibilites ?? [],
    },
    null,
    2,
  );
}

export interface ResultatPaquet {
  ok: boolean;
  message: string;
  chemin?: string;
}

/** Saves this device's package through the host (or the browser's download). */
export async function exporterPaquetSync(appareil: string): Promise<ResultatPaquet> {
  const contenu = await lireContenuPaquet();
  const maintenant = new Date();
  const texte = textePaquet(contenu, appareil, maintenant);
  const sauve = await enregistrerFichierLocal(
    nomFichierPaquet(maintenant.getTime()),
    TYPE_PAQUET,
    texteVersBase64(texte),
    false,
  );
  if (!sauve.ok) return { ok: false, message: sauve.message };
  return {
    ok: true,
    message: `Paquet de synchronisation exporté (incluant ${contenu.tombstones.length} suppression(s)). ${sauve.message}`,
    ...(sauve.chemin ? { chemin: sauve.chemin } : {}),
  };
}

export interface PaquetLu {
  tables: Record<string, unknown>;
  tombstones: unknown[];
  /** Teammates' answers; a package from an earlier version has none. */
  disponibilites: unknown[];
}

/**
 * Reads a package text, or null when it cannot be imported at all: not
 * JSON, not an object, or a record without an `id` in one of its tables.
 * A module whose entry is missing or not a list is simply not carried.
 */
export function lirePaquet(texte: string): PaquetLu | null {
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return null;
  }
  if (!estObjet(brut)) return null;
  const tables: Record<string, unknown> = {};
  const source = estObjet(brut.tables) ? brut.tables : {};
  for (const module of catalogueModules) {
    const liste = source[module.table];
    if (!Array.isArray(liste)) continue;
    const valides = liste.every((f) => estObjet(f) && typeof f.id === 'string' && f.id !== '');
    if (!valides) return null;
    tables[module.table] = liste;
  }
  const tombstones = Array.isArray(brut.tombstones) ? brut.tombstones : [];
  const disponibilites = Array.isArray(brut.disponibilites) ? brut.disponibilites : [];
  return { tables, tombstones, disponibilites };
}

export interface ResultatImport extends ResultatPaquet {
  conflits: ConflitSync[];
  ajoutes: number;
  remplaces: number;
  supprimes: number;
}

/** Imports a package text; the caller appends `conflits` to the conflict queue and recounts. */
export async function importerPaquetSync(
  texte: string,
  utilisateur: string,
): Promise<ResultatImport> {
  const echec: ResultatImport = {
    ok: false,
    message: MESSAGE_PAQUET_INVALIDE,
    conflits: [],
    ajoutes: 0,
    remplaces: 0,
    supprimes: 0,
  };
  const paquet = lirePaquet(texte);
  if (!paquet) return echec;
  try {
    const r = await importerPaquetDansBase(paquet, fusionnerPaquet, utilisateur || 'proprietaire');
    const conflits: ConflitSync[] = [
      ...r.suppressionsEcartees.map((s): ConflitSync => ({
        table: s.table,
        id: s.id,
        local: s.locale,
        distant: { id: s.id, version_enregistrement: s.versionSupprimee },
        source: 'paquet',
        origine: ORIGINE_PAQUET,
        supprimee: 'distant',
      })),
      ...r.conflits,
    ];
    return {
      ok: true,
      message: `Synchronisation : ${r.ajoutes} ajouté(s), ${r.remplaces} mis à jour, ${r.supprimes} supprimé(s), ${conflits.length} conflit(s) à arbitrer.`,
      conflits,
      ajoutes: r.ajoutes,
      remplaces: r.remplaces,
      supprimes: r.supprimes,
    };
  } catch {
    return echec;
  }
}
