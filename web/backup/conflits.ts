// The conflict queue and its resolution. The queue lives in memory for the
// life of the page; package imports and network refusals append to it, the
// dialog always settles its first entry.
import { uuid } from '../security';
import {
  CLE_REFUS_MUTATIONS,
  conserverSuppression,
  ecrireVersionResolue,
  lireRefusMutations,
  moduleParTable,
  surveillerTables,
  type BaseKalvor,
  type EcritureEcartee,
  type Fiche,
  type RefusStocke,
} from '../core';
import { versionDe, type ConflitSync } from './fusion-paquet';
import { texteErreur } from '../commun';

export type ChoixConflit = 'local' | 'distant';

/** Envelope members left out when two versions are compared in the dialog. */
export const MEMBRES_ENVELOPPE: ReadonlySet<string> = new Set([
  'id',
  'op_uuid',
  'cree_le',
  'modifie_le',
  'version_enregistrement',
  'est_exemple',
  'est_formation',
]);

export class FileConflits {
  private entrees: readonly ConflitSync[] = [];
  private readonly ecouteurs = new Set<(liste: readonly ConflitSync[]) => void>();

  get liste(): readonly ConflitSync[] {
    return this.entrees;
  }

  get premier(): ConflitSync | undefined {
    return this.entrees[0];
  }

  ecouter(rappel: (liste: readonly ConflitSync[]) => void): () => void {
    this.ecouteurs.add(rappel);
    return () => this.ecouteurs.delete(rappel);
  }

  private remplacer(liste: readonly ConflitSync[]): void {
    this.entrees = liste;
    for (const rappel of this.ecouteurs) rappel(liste);
  }

  ajouter(conflits: readonly ConflitSync[]): void {
    if (conflits.length > 0) this.remplacer([...this.entrees, ...conflits]);
  }

  retirerPremier(): void {
    if (this.entrees.length > 0) this.remplacer(this.entrees.slice(1));
  }

  /** "Reporter" and the Back action: every pending conflict is dropped, data unchanged. */
  reporter(): void {
    this.remplacer([]);
  }
}

/** What a collaborator device with a session does for a network conflict. */
export interface ResolveurConflitWifi {
  resoudreConflitWifi(conflit: ConflitSync, choix: ChoixConflit): Promise<void>;
}

export interface OptionsResolution {
  utilisateur: string;
  /** The collaborator session, when this device holds one. */
  sessionWifi?: ResolveurConflitWifi | null;
}

export interface ResultatResolution {
  ok: boolean;
  message: string;
  fiche?: Fiche;
}

/**
 * The record written for a settled conflict: the chosen side with a version
 * above both sides, so it wins the next exchange in either direction.
 */
export function versionResolue(
  conflit: ConflitSync,
  choix: ChoixConflit,
  maintenant: string,
  opUuid: string,
): Fiche {
  const choisie = choix === 'local' ? conflit.local : conflit.distant;
  return {
    ...choisie,
    version_enregistrement: Math.max(versionDe(conflit.local), versionDe(conflit.distant)) + 1,
    op_uuid: opUuid,
    modifie_le: maintenant,
  } as Fiche;
}

/** Carries out the choice for the first queued conflict, then drops it from the queue. */
export async function resoudreConflit(
  file: FileConflits,
  choix: ChoixConflit,
  options: OptionsResolution,
): Promise<ResultatResolution> {
  const conflit = file.premier;
  if (!conflit) return { ok: false, message: '' };
  try {
    if (conflit.source === 'wifi' && options.sessionWifi) {
      await options.sessionWifi.resoudreConflitWifi(conflit, choix);
      file.retirerPremier();
      return { ok: true, message: '' };
    }
    const action = choix === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT';
    const debut = conflit.id.slice(0, 10);
    if (conflit.supprimee === choix) {
      await conserverSuppression(
        conflit.table,
        conflit.id,
        action,
        options.utilisateur || 'proprietaire',
      );
      file.retirerPremier();
      return { ok: true, message: `Conflit résolu sur ${debut} (suppression conservée).` };
    }
    const fiche = versionResolue(conflit, choix, new Date().toISOString(), uuid());
    await ecrireVersionResolue(conflit.table, fiche, action, options.utilisateur || 'proprietaire');
    file.retirerPremier();
    return {
      ok: true,
      fiche,
      message:
        choix === 'local'
          ? `Conflit résolu sur ${debut} (version locale conservée).`
          : `Conflit résolu sur ${debut} (version distante appliquée).`,
    };
  } catch (erreur) {
    return { ok: false, message: texteErreur(erreur) };
  }
}

export interface LigneComparaison {
  cle: string;
  libelle: string;
  local: string;
  distant: string;
  differe: boolean;
}

function texteValeur(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '—';
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur === 'object') return JSON.stringify(valeur);
  return String(valeur);
}

/** Rows of the comparison table: local members first, then the other side's, envelope left out. */
export function lignesComparaison(conflit: ConflitSync): LigneComparaison[] {
  const module = moduleParTable(conflit.table);
  const cles = [...new Set([...Object.keys(conflit.local), ...Object.keys(conflit.distant)])];
  return cles
    .filter((cle) => !MEMBRES_ENVELOPPE.has(cle))
    .map((cle) => {
      const local = texteValeur(conflit.local[cle]);
      const distant = texteValeur(conflit.distant[cle]);
      const libelle = module?.champs.find((c) => c.cle === cle)?.libelle ?? cle;
      return { cle, libelle, local, distant, differe: local !== distant };
    });
}

export function titreConflits(restants: number): string {
  return `Conflit de synchronisation (${restants} ${restants > 1 ? 'restants' : 'restant'})`;
}

export function libelleSourceConflit(conflit: ConflitSync): string {
  if (conflit.origine && conflit.source === 'wifi') return `Mis de côté · ${conflit.origine}`;
  return conflit.source === 'wifi' ? 'Conflit Wi-Fi (HTTP 409)' : 'Conflit paquet local (.json)';
}

export function nomModuleConflit(conflit: ConflitSync): string {
  return moduleParTable(conflit.table)?.nom ?? conflit.table;
}

/** The envelope of a deleted record, standing for it in the dialog. */
function faceSupprimee(id: string, version: number | undefined): Record<string, unknown> {
  return { id, version_enregistrement: version ?? 1 };
}

/**
 * The conflict of a save the store set aside on this device (the owner's
 * form): "Ma version locale" is what was typed, the other side what the
 * store holds. `local` carries the stored envelope so that choosing it
 * writes a whole record.
 */
export function conflitDepuisEcartee(
  ecartee: EcritureEcartee,
  versionBase: number | undefined,
): ConflitSync {
  const { table, id, stockee } = ecartee;
  return {
    table,
    id,
    local: {
      ...stockee,
      ...ecartee.ecrite,
      id,
      version_enregistrement: versionBase ?? 1,
    },
    distant: stockee ?? faceSupprimee(id, ecartee.versionSupprimee),
    source: 'wifi',
    origine: ecartee.source,
    ...(stockee ? {} : { supprimee: 'distant' as const }),
  };
}

/** The conflict of a phone's change set aside by the store: the store's side is local. */
export function conflitDepuisRefus(refus: RefusStocke): ConflitSync {
  const face = (f: Record<string, unknown> | null) =>
    f ?? faceSupprimee(refus.fiche_id, refus.version_supprimee ?? versionDe(refus.stockee ?? {}));
  return {
    table: refus.table,
    id: refus.fiche_id,
    local: face(refus.stockee),
    distant: face(refus.ecrite),
    source: 'wifi',
    origine: refus.source,
    ...(refus.stockee ? {} : { supprimee: 'local' as const }),
    ...(refus.ecrite ? {} : { supprimee: 'distant' as const }),
  };
}

/**
 * Feeds the conflict queue with the phones' changes the store sets aside
 * from now on (those already stored were shown to an earlier page). Returns
 * the function that stops it.
 */
export function relierRefusMutations(file: FileConflits, base?: BaseKalvor): () => void {
  let connus: Set<string> | null = null;
  let suite: Promise<void> = Promise.resolve();
  const lire = async () => {
    const liste = await lireRefusMutations(base);
    if (connus === null) {
      connus = new Set(liste.map((r) => r.op_uuid));
      return;
    }
    const nouveaux = liste.filter((r) => !connus!.has(r.op_uuid));
    for (const r of nouveaux) connus.add(r.op_uuid);
    file.ajouter(nouveaux.map(conflitDepuisRefus));
  };
  const relire = () => {
    suite = suite.then(lire).catch(() => undefined);
  };
  relire();
  return surveillerTables(
    ['meta'],
    (modifiees) => {
      const cles = modifiees.get('meta');
      if (cles === null || cles?.has(CLE_REFUS_MUTATIONS)) relire();
    },
    base,
  );
}
