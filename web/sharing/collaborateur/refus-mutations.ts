// What a collaborator device remembers of its own accepted changes, and the
// notice it shows when the principal device later set one of them aside.
// The LAN server's "accepted" is a first answer: the captain's store judges
// last, and publishes what it refused in the snapshot (`refus_mutations`).
// The remembered identifiers live in local storage (a reload between the
// acceptance and the refusal must not hide it), bounded, oldest dropped.
import type { StockageCle } from './brouillons';

export const CLE_OPS_ACCEPTEES = 'kalvor-wifi-ops-acceptees';
/** Accepted changes remembered; a refusal comes within a few sharing periods. */
export const OPS_ACCEPTEES_MAX = 300;

export type RaisonRefus = 'conflit' | 'supprimee';

export interface AvisRefus {
  op_uuid: string;
  table: string;
  fiche_id: string;
  texte: string;
}

export function texteAvisRefus(libelle: string, raison: RaisonRefus): string {
  const debut = `Votre modification de « ${libelle} » n'a pas été retenue par l'appareil maître : `;
  return raison === 'supprimee'
    ? `${debut}la fiche y avait été supprimée.`
    : `${debut}la fiche y avait été modifiée entre-temps. Ouvrez-la pour reprendre votre saisie.`;
}

function lireOps(stockage: StockageCle): string[] {
  try {
    const valeur: unknown = JSON.parse(stockage.lire(CLE_OPS_ACCEPTEES) ?? '[]');
    return Array.isArray(valeur) ? valeur.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

function ecrireOps(stockage: StockageCle, ops: readonly string[]): void {
  if (ops.length === 0) stockage.retirer(CLE_OPS_ACCEPTEES);
  else stockage.ecrire(CLE_OPS_ACCEPTEES, JSON.stringify(ops));
}

export function retenirOpAcceptee(stockage: StockageCle, op: string): void {
  if (!op) return;
  const ops = lireOps(stockage).filter((o) => o !== op);
  ops.push(op);
  ecrireOps(stockage, ops.slice(-OPS_ACCEPTEES_MAX));
}

export function estOpAcceptee(stockage: StockageCle, op: unknown): boolean {
  return typeof op === 'string' && op !== '' && lireOps(stockage).includes(op);
}

/**
 * The notices for this device's own changes named in `refus` (the
 * snapshot's member). Each one is forgotten as it is found, so a notice is
 * shown once however many snapshots still list the refusal.
 */
export function avisPourRefus(stockage: StockageCle, refus: unknown): AvisRefus[] {
  if (!Array.isArray(refus) || refus.length === 0) return [];
  const ops = lireOps(stockage);
  if (ops.length === 0) return [];
  const restants = new Set(ops);
  const avis: AvisRefus[] = [];
  for (const r of refus as unknown[]) {
    if (!r || typeof r !== 'object') continue;
    const e = r as Record<string, unknown>;
    const op = typeof e.op_uuid === 'string' ? e.op_uuid : '';
    if (!op || !restants.has(op)) continue;
    restants.delete(op);
    const ficheId = typeof e.fiche_id === 'string' ? e.fiche_id : '';
    const libelle =
      typeof e.libelle === 'string' && e.libelle.trim() !== '' ? e.libelle.trim() : ficheId;
    avis.push({
      op_uuid: op,
      table: typeof e.table === 'string' ? e.table : '',
      fiche_id: ficheId,
      texte: texteAvisRefus(libelle, e.raison === 'supprimee' ? 'supprimee' : 'conflit'),
    });
  }
  if (avis.length > 0)
    ecrireOps(
      stockage,
      ops.filter((o) => restants.has(o)),
    );
  return avis;
}
