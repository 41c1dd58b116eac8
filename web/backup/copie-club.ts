// The host's copy of the club: what a backup holds (module records and the
// identity, gathered by the backup's own code) plus the accounts as stored
// and the journal, unencrypted, as plain JSON. Its first members name the
// format and the club, so the host can tell one club's copy from another's
// without reading the rest.
import {
  catalogueModules,
  lireComptesStockes,
  lireJournal,
  lireStructureStockee,
  restaurerCopieClub,
  type BaseKalvor,
  type ContenuCopieClub,
} from '../core';
import { construireContenuSauvegarde } from './contenu-sauvegarde';
import { estObjet } from '../commun';

export const FORMAT_COPIE_CLUB = 1;
export const MESSAGE_COPIE_ILLISIBLE =
  "L'exemplaire du club conservé par l'application est illisible : rien n'a été remplacé.";
export const MESSAGE_COPIE_RECENTE =
  "L'exemplaire du club conservé par l'application a été enregistré par une version plus récente de KALVOR Quorvane : mettez l'application à jour pour le restaurer. Rien n'a été remplacé.";

/**
 * The copy's text, or null while the store holds no account: an empty
 * store must never be kept over the club the host still holds.
 */
export async function construireCopieClub(
  base?: BaseKalvor,
  maintenant: Date = new Date(),
): Promise<string | null> {
  const comptes = await lireComptesStockes(base);
  if (comptes.length === 0) return null;
  const [stockee, journal] = await Promise.all([lireStructureStockee(base), lireJournal(base)]);
  const structure = estObjet(stockee) ? stockee : {};
  const sauvegarde = await construireContenuSauvegarde(structure, maintenant, base);
  // The first entry (the device's initialisation) names the club for good:
  // restoring the copy brings it back with the journal.
  const clubId = journal[0]?.id ?? comptes[0].id;
  return JSON.stringify({
    format: FORMAT_COPIE_CLUB,
    club_id: clubId,
    club_nom: typeof structure.nomOrganisme === 'string' ? structure.nomOrganisme : '',
    enregistre_le: maintenant.toISOString(),
    sauvegarde,
    comptes,
    journal,
  });
}

export type CopieLue =
  | { ok: true; nom: string; enregistreLe: string; contenu: ContenuCopieClub }
  | { ok: false; message: string };

/** Reads a copy's text as outside input: a damaged or newer copy restores nothing. */
export function lireCopie(texte: string): CopieLue {
  let brut: unknown;
  try {
    brut = JSON.parse(texte);
  } catch {
    return { ok: false, message: MESSAGE_COPIE_ILLISIBLE };
  }
  if (!estObjet(brut) || typeof brut.format !== 'number' || !Number.isInteger(brut.format)) {
    return { ok: false, message: MESSAGE_COPIE_ILLISIBLE };
  }
  if (brut.format > FORMAT_COPIE_CLUB) return { ok: false, message: MESSAGE_COPIE_RECENTE };
  const sauvegarde = brut.sauvegarde;
  if (!estObjet(sauvegarde) || !Array.isArray(brut.comptes) || !Array.isArray(brut.journal)) {
    return { ok: false, message: MESSAGE_COPIE_ILLISIBLE };
  }
  const tables: Record<string, unknown[]> = {};
  for (const module of catalogueModules) {
    const liste = sauvegarde[module.table];
    if (Array.isArray(liste)) tables[module.table] = liste;
  }
  const structure = estObjet(sauvegarde.structure) ? sauvegarde.structure : undefined;
  return {
    ok: true,
    nom:
      typeof brut.club_nom === 'string' && brut.club_nom
        ? brut.club_nom
        : typeof structure?.nomOrganisme === 'string'
          ? structure.nomOrganisme
          : '',
    enregistreLe: typeof brut.enregistre_le === 'string' ? brut.enregistre_le : '',
    contenu: {
      ...(structure ? { structure } : {}),
      tables,
      comptes: brut.comptes,
      journal: brut.journal,
      ...(Array.isArray(sauvegarde.disponibilites)
        ? { disponibilites: sauvegarde.disponibilites }
        : {}),
    },
  };
}

const deuxChiffres = (n: number): string => String(n).padStart(2, '0');

/** "04/01/2027 à 17 h 42", in the device's own time. */
export function dateCopie(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return 'à une date inconnue';
  return `${deuxChiffres(d.getDate())}/${deuxChiffres(d.getMonth() + 1)}/${d.getFullYear()} à ${deuxChiffres(d.getHours())} h ${deuxChiffres(d.getMinutes())}`;
}

export function questionRestauration(nom: string, enregistreLe: string): string {
  return `Un exemplaire du club « ${nom || 'sans nom'} » enregistré le ${dateCopie(enregistreLe)} est conservé par l'application. Le restaurer ?`;
}

export interface ResultatRestaurationCopie {
  ok: boolean;
  message: string;
}

/** Brings the copy back into the empty store, in one transaction, journaled. */
export async function restaurerCopie(
  copie: Extract<CopieLue, { ok: true }>,
  utilisateur = 'proprietaire',
  base?: BaseKalvor,
): Promise<ResultatRestaurationCopie> {
  try {
    const r = await restaurerCopieClub(
      copie.contenu,
      utilisateur,
      `enregistre_le=${copie.enregistreLe}`,
      base,
    );
    return {
      ok: true,
      message: `Club « ${copie.nom} » restauré : ${r.fiches} fiche(s), ${r.comptes} compte(s), ${r.journal} entrée(s) du journal. Saisissez votre code PIN pour continuer.`,
    };
  } catch (erreur) {
    const texte = erreur instanceof Error && erreur.message ? erreur.message : String(erreur);
    return { ok: false, message: `Restauration du club impossible : ${texte}` };
  }
}
