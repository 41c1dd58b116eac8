// Loaded in Chromium by equipe.bench.ts: fills the real IndexedDB
// journal and times the journal screen's reads and its chain check.
import { parcourirJournal, type EntreeJournal } from '../web/core';
import { baseEssai as db } from '../web/core/base-essai.fixture';
import {
  HASH_INITIAL,
  lireJournalEcran,
  hashEntree,
  verifierJournal,
  verifierJournalParTranches,
} from '../web/security';
import { modulePbkdf2 } from '../web/security/pbkdf2-wasm';
import { creerVerificateurEmpreintes } from '../web/security/empreintes-lot';

interface Mesures {
  lectureMs: number;
  lignes: number;
  verificationMs: number;
  resultat: string;
  ouvrierMs: number;
  resultatOuvrier: string;
  pireImageOuvrierMs: number;
  pireTacheOuvrierMs: number;
  pireImageMs: number;
  pireTacheLongueMs: number;
  lecturePagesMs: number;
  hachageMs: number;
  hachageLotsMs: number;
  lectureBlocMs: number;
}

async function remplir(nombre: number): Promise<void> {
  await db.journal.clear();
  const debut = Date.UTC(2026, 0, 1);
  let precedent = HASH_INITIAL;
  const TRANCHE = 10_000;
  for (let i = 0; i < nombre; i += TRANCHE) {
    const lot: EntreeJournal[] = [];
    for (let k = i; k < Math.min(nombre, i + TRANCHE); k++) {
      const contenu = {
        horodatage: new Date(debut + k).toISOString(),
        utilisateur: 'capitaine',
        action: 'CREATION',
        cible: `joueurs_quorvane:${crypto.randomUUID()}`,
        details: 'version=1',
        hash_precedent: precedent,
      };
      precedent = hashEntree(contenu);
      lot.push({ id: crypto.randomUUID(), ...contenu, hash_courant: precedent });
    }
    await db.journal.bulkAdd(lot);
  }
}

/** Runs `travail` while watching painted frames and long tasks. */
async function sousObservation<T>(
  travail: () => Promise<T>,
): Promise<{ valeur: T; ms: number; pireImageMs: number; pireTacheLongueMs: number }> {
  let pireTache = 0;
  const observateur = new PerformanceObserver((liste) => {
    for (const e of liste.getEntries()) pireTache = Math.max(pireTache, e.duration);
  });
  observateur.observe({ type: 'longtask', buffered: false });
  let actif = true;
  let precedente = performance.now();
  let pireImage = 0;
  const image = (t: number): void => {
    pireImage = Math.max(pireImage, t - precedente);
    precedente = t;
    if (actif) requestAnimationFrame(image);
  };
  await new Promise((ok) => requestAnimationFrame(ok));
  precedente = performance.now();
  requestAnimationFrame(image);
  const debut = performance.now();
  const valeur = await travail();
  const ms = performance.now() - debut;
  await new Promise((ok) => requestAnimationFrame(ok));
  actif = false;
  observateur.disconnect();
  return { valeur, ms, pireImageMs: pireImage, pireTacheLongueMs: pireTache };
}

async function mesurer(): Promise<Mesures> {
  const lecture = await sousObservation(() => lireJournalEcran());
  const verification = await sousObservation(() => verifierJournalParTranches());
  const r = verification.valeur;
  // What the screen runs: the check in a worker, the page only waiting.
  const ouvrier = await sousObservation(() => verifierJournal());
  const texte = (x: typeof r): string =>
    x.intact ? `intacte (${x.total} entrées)` : `anomalie à l'index ${x.anomalieIndex ?? -1}`;
  // Where the check's time goes: the paged reads alone, then the hashing alone.
  let debut = performance.now();
  const toutes: EntreeJournal[] = [];
  await parcourirJournal((page) => {
    toutes.push(...page);
    return true;
  });
  const lecturePagesMs = performance.now() - debut;
  debut = performance.now();
  for (const e of toutes) hashEntree(e);
  const hachageMs = performance.now() - debut;
  // What the worker does: the WebAssembly digests, 500 entries per call.
  const verifierLots = await creerVerificateurEmpreintes(await modulePbkdf2());
  debut = performance.now();
  for (let i = 0; i < toutes.length && verifierLots; i += 500) {
    verifierLots(toutes.slice(i, i + 500));
  }
  const hachageLotsMs = verifierLots ? performance.now() - debut : NaN;
  // Reference for this machine's speed: the whole table in one read, key order.
  debut = performance.now();
  await db.journal.toArray();
  const lectureBlocMs = performance.now() - debut;
  return {
    lectureMs: lecture.ms,
    lignes: lecture.valeur.length,
    verificationMs: verification.ms,
    resultat: texte(r),
    ouvrierMs: ouvrier.ms,
    resultatOuvrier: texte(ouvrier.valeur),
    pireImageOuvrierMs: ouvrier.pireImageMs,
    pireTacheOuvrierMs: ouvrier.pireTacheLongueMs,
    pireImageMs: verification.pireImageMs,
    pireTacheLongueMs: verification.pireTacheLongueMs,
    lecturePagesMs,
    hachageMs,
    hachageLotsMs,
    lectureBlocMs,
  };
}

/**
 * Alters the entry at `position` (in journal order) and runs the screen's
 * check again: the workers must report that very position.
 */
async function alterer(position: number): Promise<string> {
  const [cible] = await db.journal.orderBy('horodatage').offset(position).limit(1).toArray();
  await db.journal.put({ ...cible, details: `${cible.details} (modifié)` });
  const r = await verifierJournal();
  return r.intact ? 'intacte' : `anomalie à l'index ${r.anomalieIndex ?? -1} sur ${r.total}`;
}

(window as unknown as { banc: unknown }).banc = { remplir, mesurer, alterer };
document.title = 'pret';
