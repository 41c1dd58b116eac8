// The coach's season as the home screen shows it: what comes next, the last
// results, who cannot play, the cash box, the scorers, attendance and the kit
// to renew. Plain functions over records, so the table of cases can hold
// them to the figures without a screen.
//
// Rules kept here, in one place:
// - example and training records never count (the home shows the club, not
//   the demonstration); with only examples stored, the figures are empty and
//   `exemplesSeulement` says why;
// - a match counts as played by its status, not its date: "Victoire" is V,
//   "Défaite" D, "Match nul" N, and "Qualification TAB" N too — a draw after
//   normal time settled on penalties, which the letter marks as "N (TAB)";
// - the next match is the earliest "À disputer" dated today or later; a
//   fixture whose date has passed without a result is neither next nor played.
import {
  dateTri,
  depensesCaisse,
  lireNombre,
  recettesCaisse,
  soldeCaisse,
  STATUT_A_DISPUTER,
  TABLE_JOUEURS,
  TABLE_MATCHS,
  TABLE_SEANCES,
  type ValeursFiche,
} from '../../core';

// The store names these tables; the board's callers keep reading them here.
export { TABLE_JOUEURS, TABLE_MATCHS, TABLE_SEANCES };
export const TABLE_MATERIEL = 'materiel_quorvane';
export const TABLE_CAISSE = 'caisse_quorvane';

export const STATUTS_INDISPONIBLES = ['Blessé / Repos', 'Suspendu (cartons)'] as const;
export const STATUTS_SEANCE_A_VENIR = ['Programmée', 'Veille de match'] as const;
export const STATUT_SEANCE_FAITE = 'Effectuée';
export const STATUT_A_RENOUVELER = 'À renouveler';
export const STATUT_TAB = 'Qualification TAB';

const LETTRE_PAR_STATUT: Readonly<Record<string, LettreResultat>> = {
  Victoire: 'V',
  'Match nul': 'N',
  [STATUT_TAB]: 'N',
  Défaite: 'D',
};

export const NOMBRE_DERNIERS_RESULTATS = 5;
export const NOMBRE_SEANCES_PRESENCE = 10;
export const NOMBRE_BUTEURS = 5;
const MS_PAR_JOUR = 86_400_000;

export type LettreResultat = 'V' | 'N' | 'D';

export interface ResultatMatch {
  id: string;
  date: string;
  adversaire: string;
  lettre: LettreResultat;
  /** Drawn, then won on penalties. */
  tab: boolean;
  butsPour: number;
  butsContre: number;
}

export interface BilanSaison {
  joues: number;
  victoires: number;
  nuls: number;
  defaites: number;
  butsPour: number;
  butsContre: number;
}

export interface ProchainMatch {
  id: string;
  date: string;
  adversaire: string;
  terrain: string;
  competition: string;
  /** Whole days from today (0 = today). */
  joursRestants: number;
}

export interface ProchaineSeance {
  id: string;
  date: string;
  theme: string;
  horaire: string;
  statut: string;
  joursRestants: number;
}

export interface JoueurIndisponible {
  id: string;
  nom: string;
  statut: string;
  numero: number;
}

export interface Buteur {
  id: string;
  nom: string;
  buts: number;
}

export interface PresenceSeance {
  id: string;
  date: string;
  presents: number;
}

export interface MaterielARenouveler {
  id: string;
  designation: string;
  quantite: number;
}

export interface ChiffresAccueil {
  prochainMatch: ProchainMatch | null;
  prochaineSeance: ProchaineSeance | null;
  /** Most recent first. */
  derniersResultats: ResultatMatch[];
  bilan: BilanSaison;
  indisponibles: JoueurIndisponible[];
  caisse: { recettes: number; depenses: number; solde: number };
  buteurs: Buteur[];
  /** Oldest first, as a chart reads left to right. */
  presences: PresenceSeance[];
  aRenouveler: MaterielARenouveler[];
  /** Records are stored, but every one of them is an example. */
  exemplesSeulement: boolean;
}

const DATE_FR = /^(\d{2})\/(\d{2})\/(\d{4})$/;

/** A "JJ/MM/AAAA" field as a local midnight; null when it is not a real date. */
export function lireDateFr(valeur: unknown): Date | null {
  const m = typeof valeur === 'string' ? DATE_FR.exec(valeur.trim()) : null;
  if (!m) return null;
  const [jour, mois, annee] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const d = new Date(annee, mois - 1, jour);
  return d.getFullYear() === annee && d.getMonth() === mois - 1 && d.getDate() === jour ? d : null;
}

/** Calendar days from `maintenant`'s day to `date` (daylight saving does not shift it). */
export function joursEntre(maintenant: Date, date: Date): number {
  const a = Date.UTC(maintenant.getFullYear(), maintenant.getMonth(), maintenant.getDate());
  const b = Date.UTC(date.getFullYear(), date.getMonth(), date.getDate());
  return Math.round((b - a) / MS_PAR_JOUR);
}

const texte = (v: unknown): string => (typeof v === 'string' ? v : v == null ? '' : String(v));

export function estFicheReelle(f: ValeursFiche): boolean {
  return f.est_exemple !== true && f.est_formation !== true;
}

// One collator for every name sort: `localeCompare` with a locale builds
// its comparison rules again at each call, thousands of times per board.
const COLLATEUR_FR = new Intl.Collator('fr');
const parNom = (a: string, b: string) => COLLATEUR_FR.compare(a, b);

/**
 * Latest date first; equal dates keep the latest change first. Each date is
 * read once, not at each of the sort's comparisons.
 */
function parDateDecroissante(fiches: readonly ValeursFiche[]): ValeursFiche[] {
  return fiches
    .map((f) => ({ f, date: dateTri(f.date_match ?? f.date_seance), modifie: texte(f.modifie_le) }))
    .sort((a, b) => {
      if (a.date !== b.date) return a.date < b.date ? 1 : -1;
      return b.modifie.localeCompare(a.modifie);
    })
    .map((x) => x.f);
}

function prochainA(
  fiches: readonly ValeursFiche[],
  cleDate: string,
  garder: (f: ValeursFiche) => boolean,
  maintenant: Date,
): { fiche: ValeursFiche; jours: number } | null {
  let meilleur: { fiche: ValeursFiche; jours: number } | null = null;
  for (const f of fiches) {
    if (!garder(f)) continue;
    const d = lireDateFr(f[cleDate]);
    if (!d) continue;
    const jours = joursEntre(maintenant, d);
    if (jours < 0) continue;
    if (!meilleur || jours < meilleur.jours) meilleur = { fiche: f, jours };
  }
  return meilleur;
}

export function resultatMatch(f: ValeursFiche): ResultatMatch | null {
  const lettre = LETTRE_PAR_STATUT[texte(f.statut)];
  if (!lettre) return null;
  return {
    id: texte(f.id),
    date: texte(f.date_match),
    adversaire: texte(f.adversaire_nom),
    lettre,
    tab: f.statut === STATUT_TAB,
    butsPour: lireNombre(f.buts_pour),
    butsContre: lireNombre(f.buts_contre),
  };
}

/** The home's figures from every module's records (training and examples are dropped here). */
export function calculerChiffresAccueil(
  parTable: Readonly<Record<string, readonly ValeursFiche[] | undefined>>,
  maintenant: Date = new Date(),
): ChiffresAccueil {
  const lire = (table: string) => (parTable[table] ?? []).filter(estFicheReelle);
  const toutes = Object.values(parTable).flatMap((l) => l ?? []);
  const exemplesSeulement =
    toutes.some((f) => f.est_exemple === true) &&
    !toutes.some((f) => f.est_exemple !== true && f.est_formation !== true);

  const joueurs = lire(TABLE_JOUEURS);
  const matchs = lire(TABLE_MATCHS);
  const seances = lire(TABLE_SEANCES);
  const materiel = lire(TABLE_MATERIEL);
  const caisse = lire(TABLE_CAISSE);

  const prochainM = prochainA(
    matchs,
    'date_match',
    (f) => f.statut === STATUT_A_DISPUTER,
    maintenant,
  );
  const prochaineS = prochainA(
    seances,
    'date_seance',
    (f) => (STATUTS_SEANCE_A_VENIR as readonly unknown[]).includes(f.statut),
    maintenant,
  );

  const resultats = parDateDecroissante(matchs)
    .map(resultatMatch)
    .filter((r): r is ResultatMatch => r !== null);
  const bilan: BilanSaison = {
    joues: resultats.length,
    victoires: resultats.filter((r) => r.lettre === 'V').length,
    nuls: resultats.filter((r) => r.lettre === 'N').length,
    defaites: resultats.filter((r) => r.lettre === 'D').length,
    butsPour: resultats.reduce((n, r) => n + r.butsPour, 0),
    butsContre: resultats.reduce((n, r) => n + r.butsContre, 0),
  };

  const indisponibles = joueurs
    .filter((f) => (STATUTS_INDISPONIBLES as readonly unknown[]).includes(f.statut))
    .map((f) => ({
      id: texte(f.id),
      nom: texte(f.nom_surnom) || texte(f.code_joueur),
      statut: texte(f.statut),
      numero: lireNombre(f.numero_maillot),
    }))
    .sort((a, b) => parNom(a.nom, b.nom));

  const buteurs = joueurs
    .map((f) => ({
      id: texte(f.id),
      nom: texte(f.nom_surnom) || texte(f.code_joueur),
      buts: lireNombre(f.buts_saison),
    }))
    .filter((b) => b.buts > 0)
    .sort((a, b) => b.buts - a.buts || parNom(a.nom, b.nom))
    .slice(0, NOMBRE_BUTEURS);

  const presences = parDateDecroissante(seances.filter((f) => f.statut === STATUT_SEANCE_FAITE))
    .slice(0, NOMBRE_SEANCES_PRESENCE)
    .reverse()
    .map((f) => ({
      id: texte(f.id),
      date: texte(f.date_seance),
      presents: lireNombre(f.joueurs_presents),
    }));

  const aRenouveler = materiel
    .filter((f) => f.statut === STATUT_A_RENOUVELER)
    .map((f) => ({
      id: texte(f.id),
      designation: texte(f.designation_lot) || texte(f.code_materiel),
      quantite: lireNombre(f.quantite_bon_etat),
    }))
    .sort((a, b) => parNom(a.designation, b.designation));

  return {
    prochainMatch: prochainM && {
      id: texte(prochainM.fiche.id),
      date: texte(prochainM.fiche.date_match),
      adversaire: texte(prochainM.fiche.adversaire_nom),
      terrain: texte(prochainM.fiche.terrain_lieu),
      competition: texte(prochainM.fiche.nom_tournoi),
      joursRestants: prochainM.jours,
    },
    prochaineSeance: prochaineS && {
      id: texte(prochaineS.fiche.id),
      date: texte(prochaineS.fiche.date_seance),
      theme: texte(prochaineS.fiche.theme_travail),
      horaire: texte(prochaineS.fiche.horaire_terrain),
      statut: texte(prochaineS.fiche.statut),
      joursRestants: prochaineS.jours,
    },
    derniersResultats: resultats.slice(0, NOMBRE_DERNIERS_RESULTATS),
    bilan,
    indisponibles,
    caisse: {
      recettes: recettesCaisse(caisse),
      depenses: depensesCaisse(caisse),
      solde: soldeCaisse(caisse),
    },
    buteurs,
    presences,
    aRenouveler,
    exemplesSeulement,
  };
}

/** "dans 3 jours", "demain", "aujourd'hui". */
export function texteJoursRestants(jours: number): string {
  if (jours <= 0) return "aujourd'hui";
  if (jours === 1) return 'demain';
  return `dans ${jours} jours`;
}
