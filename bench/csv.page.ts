// Loaded in Chromium by csv.bench.ts: times, in the real IndexedDB, the CSV
// import as the module screen runs it (file read, records read, plan shown as
// the preview; at confirmation the plan worked out again, then one batch save
// with its journal) against the previous import of the same bytes, and the
// export of 10 000 records with and without the formula guard.
import { catalogueModules, enregistrerFiches, lireFiches, type ValeursFiche } from '../web/core';
import { baseEssai as db } from '../web/core/base-essai.fixture';
import { analyserCsv, ecrireCsv } from '../web/screens/module/csv';
import { decoderCsv } from '../web/screens/module/csv-encodage';
import { empreintePlan, planifierImport } from '../web/screens/module/csv-import';
import { ecrireCsvAncien, fichesAnciennes } from './csv-ancien';

const module = catalogueModules[0];
const TABLE = module.table;
const STATUTS = ['Titulaire apte', 'Remplaçant prêt', 'Capitaine', 'Blessé / Repos'];

function joueur(i: number): ValeursFiche {
  return {
    code_joueur: `JOU-B-${String(i).padStart(5, '0')}`,
    date_arrivee: `${String((i % 28) + 1).padStart(2, '0')}/0${(i % 9) + 1}/2026`,
    // One name in five begins like a formula, every phone with "+".
    nom_surnom:
      i % 5 === 0 ? `=HYPERLINK("http://exemple.invalid";"J${i}")` : `Joueur ${i} « Gaël »`,
    telephone_joueur: `+242 06 ${String(i).padStart(7, '0')}`,
    poste_terrain: 'Milieu récupérateur',
    pied_fort: 'Droitier',
    numero_maillot: i % 99,
    buts_saison: i % 17,
    statut: STATUTS[i % STATUTS.length],
    observations: i % 7 === 0 ? '-2 kg; "reprise" lundi' : 'Pointure 42, quartier Moungali',
  };
}

function stockees(nombre: number): ValeursFiche[] {
  const instant = new Date(Date.UTC(2026, 0, 1)).toISOString();
  return Array.from({ length: nombre }, (_, i) => ({
    ...joueur(i),
    id: `banc-${i}`,
    op_uuid: `op-banc-${i}`,
    version_enregistrement: 1,
    cree_le: instant,
    modifie_le: instant,
    est_exemple: false,
    est_formation: false,
    cle_tri_defaut: i % 99,
    cle_indicateurs: [0, 0, STATUTS[i % STATUTS.length]],
  }));
}

/**
 * The file: half its lines update stored players (one more goal), the other
 * half add players, and one line in ten carries a fault the preview refuses.
 */
function fichier(lignes: number, dejaStockees: number): ArrayBuffer {
  const fautes: [string, string][] = [
    ['poste_terrain', 'Gardien'],
    ['date_arrivee', '45/13/2025'],
    ['numero_maillot', 'trente et un'],
    ['buts_saison', '1,5'],
  ];
  const fiches = Array.from({ length: lignes }, (_, n) => {
    const i = n < lignes / 2 ? n % dejaStockees : dejaStockees + n;
    const f = { ...joueur(i), buts_saison: (i % 17) + 1 } as ValeursFiche;
    if (n % 10 === 9) {
      const [cle, valeur] = fautes[((n / 10) % fautes.length) | 0];
      f[cle] = valeur;
    }
    return f;
  });
  return new TextEncoder().encode(ecrireCsv(module, fiches)).buffer;
}

async function reinitialiser(nombre: number): Promise<void> {
  await db.tableFiches(TABLE).clear();
  await db.journal.clear();
  await db.tableFiches(TABLE).bulkPut(stockees(nombre) as never[]);
}

async function planActuel(octets: ArrayBuffer) {
  const texte = decoderCsv(octets);
  if (!texte.ok) throw new Error(texte.message);
  const tableau = analyserCsv(texte.valeur.texte);
  if (!tableau.ok) throw new Error(tableau.message);
  const plan = planifierImport(
    module,
    tableau.valeur,
    await lireFiches(TABLE, { formation: 'exclure' }),
    texte.valeur.encodage,
  );
  if (!plan.ok) throw new Error(plan.message);
  return { plan: plan.valeur, tableau: tableau.valeur, encodage: texte.valeur.encodage };
}

interface MesureImport {
  apercuMs: number;
  importMs: number;
  ancienMs: number;
  ecrites: number;
  refusees: number;
  ecritesAncien: number;
}

async function mesurerImport(lignes: number, dejaStockees: number): Promise<MesureImport> {
  const octets = fichier(lignes, dejaStockees);

  await reinitialiser(dejaStockees);
  let debut = performance.now();
  const anciennes = fichesAnciennes(module, octets);
  if (!anciennes) throw new Error('fichier refusé par l’ancien import');
  await enregistrerFiches(TABLE, anciennes, 'capitaine');
  const ancienMs = performance.now() - debut;

  await reinitialiser(dejaStockees);
  debut = performance.now();
  const apercu = await planActuel(octets);
  const apercuMs = performance.now() - debut;
  // Confirmation: the same file matched again against the records as they are.
  const nouveau = planifierImport(
    module,
    apercu.tableau,
    await lireFiches(TABLE, { formation: 'exclure' }),
    apercu.encodage,
  );
  if (!nouveau.ok || empreintePlan(nouveau.valeur) !== empreintePlan(apercu.plan)) {
    throw new Error('aperçu périmé');
  }
  await enregistrerFiches(
    TABLE,
    apercu.plan.ecritures.map((e) => e.valeurs),
    'capitaine',
    { journalLot: [['IMPORT_CSV', TABLE, 'banc']] },
  );
  const importMs = performance.now() - debut;
  return {
    apercuMs,
    importMs,
    ancienMs,
    ecrites: apercu.plan.ecritures.length,
    refusees: apercu.plan.refusees.length,
    ecritesAncien: anciennes.length,
  };
}

/** Each figure is the mean of a few exports in a row; the two paths take turns going first. */
function mesurerExport(nombre: number, repetitions: number) {
  const fiches = stockees(nombre);
  const actuel: number[] = [];
  const ancien: number[] = [];
  const PAR_MESURE = 4;
  // The lengths are kept so that no export can be left out as unused work.
  let longueurs = 0;
  const chrono = (ecrire: () => string) => {
    const debut = performance.now();
    for (let k = 0; k < PAR_MESURE; k += 1) longueurs += ecrire().length;
    return (performance.now() - debut) / PAR_MESURE;
  };
  for (let r = 0; r < repetitions; r += 1) {
    if (r % 2 === 0) {
      actuel.push(chrono(() => ecrireCsv(module, fiches)));
      ancien.push(chrono(() => ecrireCsvAncien(module, fiches)));
    } else {
      ancien.push(chrono(() => ecrireCsvAncien(module, fiches)));
      actuel.push(chrono(() => ecrireCsv(module, fiches)));
    }
  }
  return { actuel, ancien, caracteres: ecrireCsv(module, fiches).length, longueurs };
}

(window as unknown as { banc: unknown }).banc = { mesurerImport, mesurerExport };
document.title = 'pret';
