// The journal as a coach reads it: local times with the zone named, targets
// named by their module and reference, one spelling per account, and a
// broken chain said with the entry's number and time. The stored entries
// keep their machine form; only what is shown changes.
import {
  CLE_SCEAU_JOURNAL,
  catalogueModules,
  lireComptes,
  lireEntreeJournalA,
  lireEntreeJournalAuRang,
  lireFichesParIds,
  lireMeta,
  type BaseKalvor,
  type EntreeJournal,
  type ResultatVerificationJournal,
  type SceauJournal,
} from '../core';
import { normaliserIdentifiant } from './compte';

const deux = (n: number): string => String(n).padStart(2, '0');

/** "04/01/2027", "17:13", "17:13:05" in the device's time zone. */
export function dateHeureLocales(iso: string): { date: string; heure: string; seconde: string } {
  const d = new Date(iso);
  if (!Number.isFinite(d.getTime())) return { date: iso, heure: '', seconde: '' };
  const heure = `${deux(d.getHours())}:${deux(d.getMinutes())}`;
  return {
    date: `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`,
    heure,
    seconde: `${heure}:${deux(d.getSeconds())}`,
  };
}

/** "Africa/Brazzaville, UTC+01:00": the zone the journal's times are shown in. */
export function zoneHoraire(maintenant: Date = new Date()): string {
  const decalage = -maintenant.getTimezoneOffset();
  const signe = decalage < 0 ? '-' : '+';
  const abs = Math.abs(decalage);
  const utc = `UTC${signe}${deux(Math.floor(abs / 60))}:${deux(abs % 60)}`;
  let nom = '';
  try {
    nom = Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
  } catch {
    nom = '';
  }
  return nom && nom !== 'UTC' ? `${nom}, ${utc}` : utc;
}

export const enteteHorodatageLocal = (): string => `Date et heure (${zoneHoraire()})`;

/** "04/01/2027 17:13:05": a journal time in the table and on paper. */
export function horodatageLocal(iso: string): string {
  const { date, seconde } = dateHeureLocales(iso);
  return seconde ? `${date} ${seconde}` : date;
}

/** The noun of a module's record in a sentence. */
const NOMS_FICHES: Readonly<Record<string, string>> = {
  module1: 'Joueur',
  module2: 'Match',
  module3: 'Séance',
  module4: 'Matériel',
  module5: 'Opération de caisse',
};

const texte = (v: unknown): string =>
  typeof v === 'string' ? v.trim() : v == null ? '' : String(v);

/** "Joueur JOU-2027-2436 — Gaël « Le Mur »": a record as the journal names it. */
export function libelleFiche(moduleId: string, fiche: Record<string, unknown>): string {
  const module = catalogueModules.find((m) => m.id === moduleId);
  if (!module) return '';
  const [champCode] = module.champs;
  const champNom = module.champs.find(
    (c) => c !== champCode && c.type === 'texte' && !c.auto && !c.cle.startsWith('telephone'),
  );
  const code = texte(fiche[champCode.cle]);
  const nom = champNom ? texte(fiche[champNom.cle]) : '';
  const nomFiche = NOMS_FICHES[module.id] ?? module.objetCentral;
  return [nomFiche, code].filter(Boolean).join(' ') + (nom ? ` — ${nom}` : '');
}

export interface LigneJournal {
  entree: EntreeJournal;
  horodatage: string;
  utilisateur: string;
  cible: string;
}

/**
 * The entries with what a reader needs: targets "table:id" resolved to the
 * record's label (or said deleted), account targets to the account, users
 * spelt as their account is.
 */
export async function lignesJournalLisibles(
  entrees: readonly EntreeJournal[],
  base?: BaseKalvor,
): Promise<LigneJournal[]> {
  const comptes = await lireComptes(base).catch(() => []);
  const orthographe = new Map(comptes.map((c) => [normaliserIdentifiant(c.identifiant), c]));
  const parId = new Map(comptes.map((c) => [c.id, c]));
  const demandes = new Map<string, Set<string>>();
  const tables = new Map(catalogueModules.map((m) => [m.table, m]));
  const decouper = (cible: string): [string, string] | null => {
    const i = cible.indexOf(':');
    return i > 0 ? [cible.slice(0, i), cible.slice(i + 1)] : null;
  };
  for (const e of entrees) {
    const parts = decouper(String(e.cible));
    if (parts && tables.has(parts[0])) {
      const ids = demandes.get(parts[0]) ?? new Set<string>();
      ids.add(parts[1]);
      demandes.set(parts[0], ids);
    }
  }
  const libelles = new Map<string, string>();
  for (const [table, ids] of demandes) {
    const liste = [...ids];
    const fiches = await lireFichesParIds(table, liste, base).catch(() => []);
    const module = tables.get(table)!;
    liste.forEach((id, k) => {
      const fiche = fiches[k];
      libelles.set(
        `${table}:${id}`,
        fiche
          ? libelleFiche(module.id, fiche)
          : `${NOMS_FICHES[module.id] ?? module.objetCentral} — fiche supprimée (${id.slice(0, 8)})`,
      );
    });
  }
  return entrees.map((entree) => {
    const cible = String(entree.cible);
    const parts = decouper(cible);
    let lisible = libelles.get(cible);
    if (!lisible && parts?.[0] === 'compte') {
      const compte = parId.get(parts[1]);
      lisible = compte ? `Compte ${compte.identifiant}` : cible;
    }
    const utilisateur = String(entree.utilisateur);
    return {
      entree,
      horodatage: horodatageLocal(entree.horodatage),
      utilisateur: orthographe.get(normaliserIdentifiant(utilisateur))?.identifiant ?? utilisateur,
      cible: lisible ?? cible,
    };
  });
}

function estSceau(v: unknown): v is SceauJournal {
  return (
    !!v &&
    typeof v === 'object' &&
    typeof (v as SceauJournal).horodatage === 'string' &&
    typeof (v as SceauJournal).hash_courant === 'string'
  );
}

/**
 * Completes a chain check with what a chain alone cannot show: entries cut
 * from its end (or all of them), or a chain rebuilt from some entry on; and
 * the time of a broken entry, for the message.
 */
export async function completerVerification(
  r: ResultatVerificationJournal,
  base?: BaseKalvor,
): Promise<ResultatVerificationJournal> {
  if (!r.intact) {
    const fautive = await lireEntreeJournalAuRang(r.anomalieIndex ?? 0, base);
    return fautive ? { ...r, anomalieHorodatage: fautive.horodatage } : r;
  }
  const sceau = await lireMeta<unknown>(CLE_SCEAU_JOURNAL, null, base);
  if (!estSceau(sceau)) return r;
  const scellee = await lireEntreeJournalA(sceau.horodatage, base);
  if (!scellee) return { ...r, intact: false, fin: 'tronque', sceauHorodatage: sceau.horodatage };
  if (scellee.hash_courant !== sceau.hash_courant) {
    return { ...r, intact: false, fin: 'reecrit', sceauHorodatage: sceau.horodatage };
  }
  return r;
}

const aLHeure = (iso: string): string => {
  const { date, heure } = dateHeureLocales(iso);
  return heure ? `du ${date} à ${heure}` : `du ${date}`;
};

export function texteResultatVerification(r: ResultatVerificationJournal): string {
  if (r.intact) return `Chaîne SHA-256 intacte (${r.total} entrées).`;
  if (r.fin === 'tronque' && r.sceauHorodatage) {
    return r.total === 0
      ? `Le journal a été vidé après coup : l'entrée ${aLHeure(r.sceauHorodatage)} et toutes celles d'avant n'y sont plus.`
      : `Des entrées ont été supprimées à la fin du journal : l'entrée ${aLHeure(r.sceauHorodatage)} n'y est plus (${r.total} entrées restantes).`;
  }
  if (r.fin === 'reecrit' && r.sceauHorodatage) {
    return `Le journal a été réécrit après coup : l'entrée ${aLHeure(r.sceauHorodatage)} ne porte plus son empreinte d'origine.`;
  }
  const numero = (r.anomalieIndex ?? 0) + 1;
  return r.anomalieHorodatage
    ? `L'entrée n° ${numero} ${aLHeure(r.anomalieHorodatage)} a été modifiée ou supprimée après coup.`
    : `L'entrée n° ${numero} a été modifiée ou supprimée après coup.`;
}
