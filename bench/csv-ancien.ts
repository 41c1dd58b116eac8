// The CSV path as it was before matching by code, the formula guard and the
// preview: kept here only, as the reference the CSV benchmark measures the
// current path against in the same run. Every line became a new record.
import type { DefinitionModule, ValeursFiche } from '../web/core';

function celluleAncienne(valeur: unknown): string {
  const texte = valeur === undefined || valeur === null ? '' : String(valeur);
  return /[;"\r\n]/.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

export function ecrireCsvAncien(module: DefinitionModule, fiches: readonly ValeursFiche[]): string {
  const lignes = [module.champs.map((c) => celluleAncienne(c.libelle)).join(';')];
  for (const fiche of fiches) {
    lignes.push(module.champs.map((c) => celluleAncienne(fiche[c.cle])).join(';'));
  }
  return '\uFEFF' + lignes.join('\r\n');
}

function decouperLigne(ligne: string, separateur: string): string[] | null {
  const cellules: string[] = [];
  let courante = '';
  let entreGuillemets = false;
  for (let i = 0; i < ligne.length; i += 1) {
    const c = ligne[i];
    if (entreGuillemets) {
      if (c === '"') {
        if (ligne[i + 1] === '"') {
          courante += '"';
          i += 1;
        } else entreGuillemets = false;
      } else courante += c;
    } else if (c === '"') entreGuillemets = true;
    else if (c === separateur) {
      cellules.push(courante.trim());
      courante = '';
    } else courante += c;
  }
  if (entreGuillemets) return null;
  cellules.push(courante.trim());
  return cellules;
}

function nombreCsv(cellule: string): number {
  const texte = cellule.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.');
  if (texte === '') return 0;
  const n = Number(texte);
  return Number.isFinite(n) ? n : 0;
}

/** The records the previous import created from a file's bytes, or null where it refused. */
export function fichesAnciennes(
  module: DefinitionModule,
  octets: ArrayBuffer,
): ValeursFiche[] | null {
  const texte = new TextDecoder('utf-8', { fatal: true }).decode(octets);
  const lignes = (texte.startsWith('\uFEFF') ? texte.slice(1) : texte)
    .split('\n')
    .map((l) => (l.endsWith('\r') ? l.slice(0, -1) : l))
    .filter((l) => l.trim() !== '');
  const separateur = lignes[0].includes(';') ? ';' : ',';
  const tableau = lignes.map((l) => decouperLigne(l, separateur));
  if (tableau.some((c) => c === null)) return null;
  const champs = (tableau[0] as string[]).map((entete) => {
    const e = entete.toLowerCase();
    return module.champs.find((c) => c.cle.toLowerCase() === e || c.libelle.toLowerCase() === e);
  });
  const fiches: ValeursFiche[] = [];
  for (const cellules of tableau.slice(1) as string[][]) {
    const fiche: ValeursFiche = { est_exemple: false };
    champs.forEach((champ, i) => {
      if (!champ || i >= cellules.length) return;
      fiche[champ.cle] =
        champ.type === 'entier' || champ.type === 'montant' ? nombreCsv(cellules[i]) : cellules[i];
    });
    for (const champ of module.champs) {
      if (champ.type === 'calcule' && champ.calcule) fiche[champ.cle] = champ.calcule(fiche);
      else if (champ.auto && (fiche[champ.cle] === undefined || fiche[champ.cle] === '')) {
        fiche[champ.cle] = champ.auto();
      }
    }
    fiches.push(fiche);
  }
  return fiches;
}
