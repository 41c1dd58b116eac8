// What a CSV file would do to a module, worked out before anything is written:
// each line is matched to a stored record by its code (the module's first
// list column), checked against the form's rules, and becomes a new record,
// an update, an unchanged line or a refusal with its reasons. Nothing here
// touches the store; the preview shows the plan and the import applies it.
import {
  appliquerCalculs,
  champParCle,
  type DefinitionChamp,
  type DefinitionModule,
} from '../../core';
import type { ValeursFiche } from '../../core';
import type { LigneCsv, ResultatLecture, TableauCsv } from './csv';
import type { EncodageCsv } from './csv-encodage';
import { retirerProtection } from './csv-formules';
import { champRequis } from './formulaire';
import { verifierDateComplete } from './saisie-date/regles-date';

export interface LigneRefusee {
  numero: number;
  code: string;
  motifs: string[];
}

export interface EcriturePrevue {
  numero: number;
  /** The stored record's id and version for an update; absent for a new record. */
  id?: string;
  version?: number;
  valeurs: ValeursFiche;
}

export interface PlanImportCsv {
  encodage: EncodageCsv;
  /** New records and updates, in the file's order. */
  ecritures: EcriturePrevue[];
  nouvelles: number;
  misesAJour: number;
  inchangees: number;
  refusees: LigneRefusee[];
  /** Header cells that name no field, as written in the file. */
  colonnesIgnorees: string[];
  /** Required fields the file has no column for: new records leave them empty. */
  obligatoiresAbsents: string[];
}

/** How codes are compared: a code typed again in lower case is the same code. */
export function cleCode(code: unknown): string {
  return String(code ?? '')
    .trim()
    .normalize('NFC')
    .toLocaleUpperCase('fr-FR');
}

const normaliserOption = (texte: string) =>
  texte.trim().normalize('NFC').toLocaleLowerCase('fr-FR');
const sansEspaces = (texte: string) => texte.replace(/[\s\u00a0\u202f]/g, '');
const ENTIER = /^[+-]?\d+$/;
const DECIMAL = /^[+-]?\d+(?:[.,]\d+)?$/;
/** A date a spreadsheet rewrote without its leading zeros: 5/3/2026. */
const DATE_COURTE = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/;

type Lecture = { valeur: unknown } | { motif: string };

function minusculeInitiale(message: string): string {
  return (message.charAt(0).toLowerCase() + message.slice(1)).replace(/\.$/, '');
}

/** One cell read for its field, as the form would accept it. */
function lireCellule(champ: DefinitionChamp, brut: string): Lecture {
  const texte = retirerProtection(brut);
  const propre = texte.trim();
  const obligatoire = `Le champ « ${champ.libelle} » est obligatoire.`;
  if (propre === '') {
    // A field required only by the record's other values waits for the whole line.
    return champ.obligatoire && !champ.auto && !champ.facultatifSi
      ? { motif: obligatoire }
      : { valeur: '' };
  }
  switch (champ.type) {
    case 'date': {
      const courte = DATE_COURTE.exec(propre);
      const date = courte
        ? `${courte[1].padStart(2, '0')}/${courte[2].padStart(2, '0')}/${courte[3]}`
        : propre;
      const verif = verifierDateComplete(date);
      return verif.ok
        ? { valeur: date }
        : {
            motif: `« ${propre} » n'est pas une date possible pour « ${champ.libelle} » (${minusculeInitiale(verif.message)}).`,
          };
    }
    case 'select':
    case 'statut': {
      const cherche = normaliserOption(propre);
      const option = champ.options?.find((o) => normaliserOption(o) === cherche);
      if (option !== undefined) return { valeur: option };
      return {
        motif:
          champ.type === 'statut'
            ? `« ${propre} » n'est pas un statut de ce module.`
            : `« ${propre} » n'est pas une option de « ${champ.libelle} ».`,
      };
    }
    case 'entier': {
      const chiffres = sansEspaces(propre);
      if (!ENTIER.test(chiffres) || !Number.isSafeInteger(Number(chiffres))) {
        // Never rounded: 1,5 goals is a typing fault, not 2 goals.
        return { motif: `« ${propre} » n'est pas un nombre entier (« ${champ.libelle} »).` };
      }
      const n = Number(chiffres);
      return n < 0
        ? { motif: `Le champ « ${champ.libelle} » ne peut pas être négatif.` }
        : { valeur: n === 0 ? 0 : n };
    }
    case 'montant': {
      const chiffres = sansEspaces(propre);
      const n = DECIMAL.test(chiffres) ? Number(chiffres.replace(',', '.')) : Number.NaN;
      if (!Number.isFinite(n)) {
        return { motif: `« ${propre} » n'est pas un montant (« ${champ.libelle} »).` };
      }
      return n < 0
        ? { motif: `Le champ « ${champ.libelle} » ne peut pas être négatif.` }
        : { valeur: n === 0 ? 0 : n };
    }
    default:
      // Text keeps what the cell holds, spaces of a quoted cell included.
      return { valeur: texte };
  }
}

/** A stored value as the export writes it, before the formula guard. */
function texteStocke(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur);
}

function memeValeur(stockee: unknown, lue: unknown): boolean {
  if (typeof lue === 'number') return typeof stockee === 'number' && stockee === lue;
  return String(stockee ?? '') === String(lue ?? '');
}

const SUFFIXE_CODE = /^(.*-)(\d{4})$/;

/**
 * Generated codes end with the clock's last four millisecond digits, so lines
 * read in the same millisecond would all get one code. Later ones step the
 * suffix on until the code is held neither by the store nor by the file.
 */
function codeUnique(code: string, dejaPris: Set<string>): string {
  const m = SUFFIXE_CODE.exec(code);
  let resultat = code;
  for (let pas = 1; m && dejaPris.has(cleCode(resultat)) && pas < 10_000; pas += 1) {
    resultat = m[1] + String((Number(m[2]) + pas) % 10_000).padStart(4, '0');
  }
  dejaPris.add(cleCode(resultat));
  return resultat;
}

function listeNumeros(numeros: number[]): string {
  return numeros.length === 1
    ? `à la ligne ${numeros[0]}`
    : `aux lignes ${numeros.slice(0, -1).join(', ')} et ${numeros[numeros.length - 1]}`;
}

/**
 * The plan of an import of `tableau` into `module` whose stored records are
 * `existantes`. Refuses the whole file only when none of its columns names a
 * field; every other fault refuses its own line.
 */
export function planifierImport(
  module: DefinitionModule,
  tableau: TableauCsv,
  existantes: readonly ValeursFiche[],
  encodage: EncodageCsv,
): ResultatLecture<PlanImportCsv> {
  const colonnes: (DefinitionChamp | undefined)[] = [];
  const colonnesIgnorees: string[] = [];
  const vus = new Set<string>();
  for (const entete of tableau.entetes) {
    const e = retirerProtection(entete).trim().toLocaleLowerCase('fr-FR');
    const champ = module.champs.find(
      (c) => c.cle.toLowerCase() === e || c.libelle.toLocaleLowerCase('fr-FR') === e,
    );
    if (!champ || vus.has(champ.cle)) {
      colonnes.push(undefined);
      if (entete.trim() !== '')
        colonnesIgnorees.push(champ ? `${entete.trim()} (en double)` : entete.trim());
      continue;
    }
    vus.add(champ.cle);
    colonnes.push(champ);
  }
  // The computed field is exported for reading; it is recomputed, never imported.
  const utiles = colonnes.filter((c) => c && c.type !== 'calcule');
  if (utiles.length === 0) {
    return {
      ok: false,
      message: `Aucune colonne de ce fichier ne correspond à un champ de « ${module.nomCourt} » (colonnes lues : ${tableau.entetes
        .map((e) => `« ${e} »`)
        .slice(0, 10)
        .join(', ')}). Aucune ligne importée.`,
    };
  }

  const champCode = champParCle(module, module.colonnes[0]);
  const indexCode = champCode ? colonnes.indexOf(champCode) : -1;
  const stockees = new Map<string, ValeursFiche[]>();
  const codesPris = new Set<string>();
  if (champCode) {
    for (const fiche of existantes) {
      const cle = cleCode(fiche[champCode.cle]);
      if (cle === '') continue;
      codesPris.add(cle);
      const liste = stockees.get(cle);
      if (liste) liste.push(fiche);
      else stockees.set(cle, [fiche]);
    }
  }
  const codeDe = (ligne: LigneCsv) =>
    indexCode < 0 ? '' : retirerProtection(ligne.cellules[indexCode] ?? '').trim();
  const lignesParCode = new Map<string, number[]>();
  for (const ligne of tableau.lignes) {
    const cle = cleCode(codeDe(ligne));
    if (cle === '') continue;
    codesPris.add(cle);
    const liste = lignesParCode.get(cle);
    if (liste) liste.push(ligne.numero);
    else lignesParCode.set(cle, [ligne.numero]);
  }

  const plan: PlanImportCsv = {
    encodage,
    ecritures: [],
    nouvelles: 0,
    misesAJour: 0,
    inchangees: 0,
    refusees: [],
    colonnesIgnorees,
    obligatoiresAbsents: module.champs
      .filter((c) => c.obligatoire && !c.auto && c.type !== 'calcule' && !vus.has(c.cle))
      .map((c) => c.libelle),
  };

  for (const ligne of tableau.lignes) {
    const code = codeDe(ligne);
    const cle = cleCode(code);
    const cibles = cle === '' ? undefined : stockees.get(cle);
    const cible = cibles?.length === 1 ? cibles[0] : undefined;
    const motifs: string[] = [];
    const lues: ValeursFiche = {};
    for (let i = 0; i < colonnes.length; i += 1) {
      const champ = colonnes[i];
      if (!champ || champ.type === 'calcule') continue;
      const brut = ligne.cellules[i] ?? '';
      // A cell that gives back what the record holds changes nothing and is
      // not judged again: a record saved incomplete, or by an older version,
      // comes back from its own export as unchanged rather than refused.
      if (cible && retirerProtection(brut) === texteStocke(cible[champ.cle])) continue;
      // The code found the record; typed in another case it still is its code.
      if (cible && champ === champCode) continue;
      const lecture = lireCellule(champ, brut);
      if ('motif' in lecture) motifs.push(lecture.motif);
      else lues[champ.cle] = lecture.valeur;
    }
    const apres: ValeursFiche = { ...cible, ...lues };
    for (const champ of module.champs) {
      // Left empty above because its need depends on the line's other values.
      if (champ.facultatifSi && lues[champ.cle] === '' && champRequis(champ, apres)) {
        motifs.push(`Le champ « ${champ.libelle} » est obligatoire.`);
      }
    }
    const enTrop = ligne.cellules.slice(colonnes.length).filter((c) => c !== '').length;
    if (enTrop > 0) {
      motifs.push(
        `${enTrop} cellule(s) au-delà des ${colonnes.length} colonnes de l'en-tête : la ligne est décalée.`,
      );
    }
    const memes = cle === '' ? undefined : lignesParCode.get(cle);
    if (memes && memes.length > 1) {
      const autres = memes.filter((n) => n !== ligne.numero);
      motifs.push(`Le code « ${code} » figure aussi ${listeNumeros(autres)} du fichier.`);
    }
    if (cibles && cibles.length > 1) {
      motifs.push(
        `${cibles.length} fiches enregistrées portent le code « ${code} » : supprimez le doublon avant de réimporter.`,
      );
    }
    if (cible) {
      // A new record gets its code and date generated; a stored one keeps them.
      for (const champ of module.champs) {
        if (champ.obligatoire && champ.auto && lues[champ.cle] === '') {
          motifs.push(`Le champ « ${champ.libelle} » est obligatoire.`);
        }
      }
    }
    if (motifs.length > 0) {
      plan.refusees.push({ numero: ligne.numero, code, motifs });
      continue;
    }

    if (cible) {
      if (Object.keys(lues).every((k) => memeValeur(cible[k], lues[k]))) {
        plan.inchangees += 1;
        continue;
      }
      // The whole record, not only the file's columns: a collaborator device
      // sends it as it stands, and the store would merge it to the same.
      const valeurs: ValeursFiche = {};
      for (const champ of module.champs) {
        if (champ.cle in cible) valeurs[champ.cle] = cible[champ.cle];
      }
      plan.misesAJour += 1;
      plan.ecritures.push({
        numero: ligne.numero,
        id: String(cible.id),
        version: Number(cible.version_enregistrement) || 1,
        valeurs: appliquerCalculs(module, {
          ...valeurs,
          ...lues,
          id: cible.id,
          est_exemple: false,
        }),
      });
      continue;
    }
    const valeurs: ValeursFiche = { est_exemple: false, ...lues };
    for (const champ of module.champs) {
      if (!champ.auto || (valeurs[champ.cle] !== undefined && valeurs[champ.cle] !== '')) continue;
      const valeur = champ.auto();
      valeurs[champ.cle] = champ === champCode ? codeUnique(valeur, codesPris) : valeur;
    }
    plan.nouvelles += 1;
    plan.ecritures.push({ numero: ligne.numero, valeurs: appliquerCalculs(module, valeurs) });
  }
  return { ok: true, valeur: plan };
}

/**
 * What the plan rests on: the stored records it updates, at their versions,
 * and the lines it adds or refuses. Two plans with the same footprint write
 * the same thing.
 */
export function empreintePlan(plan: PlanImportCsv): string {
  return JSON.stringify([
    plan.ecritures.map((e) => [e.numero, e.id ?? '', e.version ?? 0]),
    plan.refusees.map((r) => r.numero),
    plan.inchangees,
  ]);
}
