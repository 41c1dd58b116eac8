// Texts as the PDF library can lay them out. It breaks a line only where
// the text allows one and measures a word with no such place character by
// character, so one long unbroken word takes minutes; and a table row taller
// than a page is never placed, so the record silently vanishes from the
// document. Long words get invisible break points, and a text too long for
// its place is cut with a mark saying how long it was.
import type { OptionsDocument, PaireFiche, SectionDocument } from '../types';

/** A run of characters without a break longer than this gets one. */
export const LONGUEUR_MOT_PDF = 24;
/** Longest text of a table cell: a few hundred characters fit on a page in the narrowest column. */
export const LONGUEUR_MAX_CELLULE_PDF = 400;
/** Longest value of a record sheet's box, and of a paragraph or heading. */
export const LONGUEUR_MAX_TEXTE_PDF = 3000;

const ESPACE_INSECABLE_NUL = '\u200b';
const MOT_LONG = new RegExp(`[^\\s\\u200b]{${LONGUEUR_MOT_PDF + 1},}`, 'gu');

function couperMots(texte: string): string {
  return texte.replace(MOT_LONG, (mot) => {
    // By code points, so a character outside the basic plane stays whole.
    const car = Array.from(mot);
    let sortie = '';
    for (let i = 0; i < car.length; i += LONGUEUR_MOT_PDF) {
      if (i > 0) sortie += ESPACE_INSECABLE_NUL;
      sortie += car.slice(i, i + LONGUEUR_MOT_PDF).join('');
    }
    return sortie;
  });
}

const formatNombre = (n: number): string => n.toLocaleString('fr-FR');

/** `texte` laid out for the PDF, cut past `max` characters with the mark. */
export function textePdf(texte: string, max: number = LONGUEUR_MAX_TEXTE_PDF): string {
  if (typeof texte !== 'string') return texte;
  const court =
    texte.length > max
      ? `${texte.slice(0, max)} […] (texte coupé : ${formatNombre(texte.length)} caractères)`
      : texte;
  return couperMots(court);
}

const cellule = (t: string): string => textePdf(t, LONGUEUR_MAX_CELLULE_PDF);

function paire(p: PaireFiche): PaireFiche {
  return { ...p, libelle: textePdf(p.libelle), valeur: textePdf(p.valeur) };
}

function section(s: SectionDocument): SectionDocument {
  return {
    ...s,
    titre: textePdf(s.titre),
    paragraphes: s.paragraphes.map((p) => textePdf(p)),
    ...(s.points ? { points: s.points.map((p) => textePdf(p)) } : {}),
  };
}

/** Every text the PDF prints, made safe for its layout; the document itself is left as it is. */
export function documentPourPdf(doc: OptionsDocument): OptionsDocument {
  const s = doc.structure;
  return {
    ...doc,
    titre: textePdf(doc.titre),
    ...(doc.sousTitre !== undefined ? { sousTitre: textePdf(doc.sousTitre) } : {}),
    ...(doc.reference !== undefined ? { reference: cellule(doc.reference) } : {}),
    structure: {
      ...s,
      nomOrganisme: textePdf(s.nomOrganisme, LONGUEUR_MAX_CELLULE_PDF),
      mentionsDroite: textePdf(s.mentionsDroite, LONGUEUR_MAX_CELLULE_PDF),
      villeSignature: cellule(s.villeSignature),
      signataireNom: cellule(s.signataireNom),
      signataireFonction: cellule(s.signataireFonction),
      signataireTitre: cellule(s.signataireTitre),
    },
    ...(doc.pairesFiche ? { pairesFiche: doc.pairesFiche.map(paire) } : {}),
    entetes: doc.entetes.map(cellule),
    lignes: doc.lignes.map((l) => l.map(cellule)),
    ...(doc.ligneTotaux ? { ligneTotaux: doc.ligneTotaux.map(cellule) } : {}),
    ...(doc.sections ? { sections: doc.sections.map(section) } : {}),
    ...(doc.mentionSommeEnLettres !== undefined
      ? { mentionSommeEnLettres: textePdf(doc.mentionSommeEnLettres) }
      : {}),
  };
}
