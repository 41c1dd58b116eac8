// The text summary of one record sent through WhatsApp: short, readable
// labels and the same formatted values as the record sheet.
import { estChampDistance } from '../format';
import { estChampMontant, formaterValeurChamp } from './format-documents';
import type { ChampSource, FicheSource, ModuleSource, Structure } from './types';

const MOTS_LIAISON = [
  'au',
  'aux',
  'de',
  'du',
  'des',
  "d'",
  "l'",
  'la',
  'le',
  'les',
  'et',
  'ou',
  'en',
  'à',
  'pour',
  'par',
  'sur',
  'avec',
];
const SEPARATEURS_FINAUX = /(?:\s*(?:\.\.\.|…|[/&,:;-]))+\s*$/u;

function retirerMotFinal(texte: string): string {
  const minuscule = texte.toLowerCase();
  for (const mot of MOTS_LIAISON) {
    if (mot.endsWith("'")) {
      if (minuscule.endsWith(` ${mot}`) || minuscule.endsWith(` ${mot.replace("'", '’')}`)) {
        return texte.slice(0, -mot.length).trimEnd();
      }
    } else if (minuscule.endsWith(` ${mot}`)) {
      return texte.slice(0, -mot.length).trimEnd();
    }
  }
  return texte;
}

/** The label shown in the summary: no bracketed part, no dangling separator or small word. */
export function libelleAffichage(champ: ChampSource): string {
  if (estChampDistance(champ)) return 'Kilométrage';
  let texte = champ.libelle
    .replace(/\([^)]*\)/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  texte = texte.replace(SEPARATEURS_FINAUX, '').trim();
  texte = retirerMotFinal(texte).replace(SEPARATEURS_FINAUX, '').trim();
  return texte || champ.libelle;
}

function estVide(valeur: unknown): boolean {
  return valeur === null || valeur === undefined || String(valeur).trim() === '';
}

export function recapitulatifFiche(
  module: ModuleSource,
  fiche: FicheSource,
  structure: Structure,
): string {
  const devise = structure.devise?.trim() ? structure.devise : 'FCFA';
  const lignes = [`*${structure.nomOrganisme} — ${module.objetCentral}*`];
  for (const champ of module.champs) {
    if (!estChampMontant(champ) && estVide(fiche[champ.cle])) continue;
    lignes.push(
      `- ${libelleAffichage(champ)} : ${formaterValeurChamp(champ, fiche[champ.cle], devise)}`,
    );
  }
  return lignes.join('\n');
}

export const MESSAGE_WHATSAPP_FICHE = 'WhatsApp ouvert avec le récapitulatif de la fiche.';
