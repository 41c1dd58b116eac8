// Builds the PDF library's document definition from an OptionsDocument. Pure:
// the same input always gives the same definition, so tests read it directly.
import { LIBELLE_ORIENTATION_COURT, metriquesPage } from '../metriques';
import type { AlignementCellule, AlignementH, OptionsDocument, PaireFiche } from '../types';
import { lignesIdentite } from '../identite';
import { documentPourPdf } from './textes-pdf';
import { MARQUE_PLAN, marquer } from './plan-pages';

import {
  COULEURS,
  PART_BANDEAU_ACCENT,
  MARGE_BAS_PT,
  type NoeudPdf,
  type DefinitionPdf,
  type PolicesPdf,
  choisirPolices,
  taillePoliceTableau,
  paddingTableau,
  margeVerticale,
  partsEgales,
} from './styles-pdf';
import { blocSignature } from './signature-pdf';

export {
  choisirPolices,
  COULEURS,
  LARGEUR_BLOC_SIGNATURE_PT,
  MARGE_BAS_PT,
  margeVerticale,
  paddingTableau,
  PADDING_PDF,
  PART_BANDEAU_ACCENT,
  partsEgales,
  taillePoliceTableau,
  type DefinitionPdf,
  type NoeudPdf,
  type PolicesPdf,
} from './styles-pdf';
export { fonctionSignataire, imagesSignature, ligneFaitA, nomSignataire } from './signature-pdf';

const LARGEUR_COLONNE_LOGO = 108;
const ECART_ENTETE = 10;

function bandeau(largeur: number): NoeudPdf {
  const bleu = Math.round(PART_BANDEAU_ACCENT * largeur);
  return {
    canvas: [
      { type: 'rect', x: 0, y: 0, w: bleu, h: 5, color: COULEURS.accent },
      { type: 'rect', x: bleu, y: 0, w: largeur - bleu, h: 5, color: COULEURS.or },
    ],
    margin: [0, 0, 0, 10],
  };
}

function entete(doc: OptionsDocument, largeur: number): NoeudPdf {
  const { gauche, droite, logo } = lignesIdentite(doc);
  // Fixed widths, for the same reason as partsEgales: a long club name wraps.
  const cote = (largeur - LARGEUR_COLONNE_LOGO - 2 * ECART_ENTETE) / 2;
  return {
    columns: [
      {
        width: cote,
        stack: gauche.map((texte) => ({ text: texte })),
        fontSize: 9.5,
        bold: true,
        color: COULEURS.accent,
        alignment: 'left',
      },
      logo
        ? {
            width: LARGEUR_COLONNE_LOGO,
            stack: [{ image: logo, fit: [96, 54], alignment: 'center' }],
          }
        : { width: LARGEUR_COLONNE_LOGO, text: '' },
      {
        width: cote,
        stack: droite.map((texte) => ({ text: texte })),
        alignment: 'right',
        fontSize: 8.5,
        color: COULEURS.ardoise,
      },
    ],
    columnGap: ECART_ENTETE,
    margin: [0, 0, 0, 10],
  };
}

/** The heading's double rule: a strong accent line over a thin gold one. */
export function filetsDoubles(
  largeur: number,
  trait: { epais: number; fin: number; ecart: number; marge: number } = {
    epais: 1.5,
    fin: 0.8,
    ecart: 3,
    marge: 14,
  },
): NoeudPdf {
  const ligne = (y: number, lineWidth: number, lineColor: string) => ({
    type: 'line',
    x1: 0,
    y1: y,
    x2: largeur,
    y2: y,
    lineWidth,
    lineColor,
  });
  return {
    canvas: [ligne(0, trait.epais, COULEURS.accent), ligne(trait.ecart, trait.fin, COULEURS.or)],
    margin: [0, 0, 0, trait.marge],
  };
}

function dispositionCadre(
  epaisseur: number,
  couleur: string,
  [gauche, droite, haut, bas]: number[],
): NoeudPdf {
  return {
    hLineWidth: () => epaisseur,
    vLineWidth: () => epaisseur,
    hLineColor: () => couleur,
    vLineColor: () => couleur,
    paddingLeft: () => gauche,
    paddingRight: () => droite,
    paddingTop: () => haut,
    paddingBottom: () => bas,
  };
}

function boitePaire(paire: PaireFiche, pleine: boolean, rang: number): NoeudPdf {
  const montant = paire.estMontant === true;
  return {
    table: {
      widths: partsEgales(1),
      body: [
        [
          {
            stack: [
              {
                text: paire.libelle.toUpperCase(),
                ...marquer(MARQUE_PLAN.paire(rang)),
                fontSize: 7.5,
                bold: true,
                color: COULEURS.attenue,
                margin: [0, 0, 0, 2],
              },
              {
                text: paire.valeur,
                fontSize: pleine ? 9.2 : 9.5,
                bold: montant,
                color: montant ? COULEURS.accent : COULEURS.texte,
                alignment: montant ? 'right' : 'left',
              },
            ],
            fillColor: montant && !pleine ? COULEURS.fondMontant : COULEURS.ligneOmbree,
          },
        ],
      ],
    },
    layout: dispositionCadre(0.65, COULEURS.grilleClaire, pleine ? [7, 7, 5, 5] : [6, 6, 5, 5]),
  };
}

function blocsPaires(paires: readonly PaireFiche[], parLigne: number): NoeudPdf[] {
  const blocs: NoeudPdf[] = [];
  const [part] = partsEgales(parLigne);
  let enAttente: NoeudPdf[] = [];
  const fermer = (): void => {
    if (enAttente.length === 0) return;
    const colonnes = [...enAttente];
    while (colonnes.length < parLigne) colonnes.push({ width: part, text: '' });
    blocs.push({ columns: colonnes, columnGap: 8, margin: [0, 0, 0, 6] });
    enAttente = [];
  };
  paires.forEach((paire, rang) => {
    if (paire.pleineLargeur) {
      fermer();
      blocs.push({ ...boitePaire(paire, true, rang), margin: [0, 0, 0, 6] });
    } else {
      enAttente.push({ width: part, ...boitePaire(paire, false, rang) });
      if (enAttente.length === parLigne) fermer();
    }
  });
  fermer();
  return blocs;
}

function alignementDe(
  a: AlignementCellule | undefined,
  colonne: number,
  doc: OptionsDocument,
): AlignementH {
  return a?.h ?? doc.alignements[colonne] ?? 'left';
}

function tableau(doc: OptionsDocument): NoeudPdf {
  const n = doc.entetes.length;
  const padding = paddingTableau(doc.orientation, doc.densiteTableau ?? 'normal');
  const ligneEntete = doc.entetes.map((texte, i) => {
    const a = doc.alignementsEntetes?.[i];
    return {
      text: texte,
      bold: true,
      color: '#FFFFFF',
      fillColor: COULEURS.accent,
      alignment: alignementDe(a, i, doc),
      margin: margeVerticale(a),
    };
  });
  // The plan reads a row's page from its first cell with a text.
  const premierTexte = (ligne: readonly (string | undefined)[]): number =>
    doc.entetes.findIndex((_, i) => (ligne[i] ?? '') !== '');
  const corps = doc.lignes.map((ligne, r) => {
    const marquee = premierTexte(ligne);
    return doc.entetes.map((_, i) => {
      const a = doc.alignementsCellules?.[r]?.[i];
      return {
        text: ligne[i] ?? '',
        ...(i === marquee ? marquer(MARQUE_PLAN.ligne(r)) : {}),
        alignment: alignementDe(a, i, doc),
        margin: margeVerticale(a),
        ...(r % 2 === 1 ? { fillColor: COULEURS.ligneOmbree } : {}),
      };
    });
  });
  const body: NoeudPdf[][] = [ligneEntete, ...corps];
  if (doc.ligneTotaux) {
    const totaux = doc.ligneTotaux;
    const marquee = premierTexte(totaux);
    body.push(
      doc.entetes.map((_, i) => ({
        text: totaux[i] ?? '',
        ...(i === marquee ? marquer(MARQUE_PLAN.totaux) : {}),
        bold: true,
        fillColor: COULEURS.fondTotaux,
        alignment: doc.alignements[i] ?? 'left',
      })),
    );
  }
  type Noeud = { table: { body: unknown[]; widths: unknown[] } };
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: partsEgales(n), body },
    fontSize: taillePoliceTableau(doc.orientation, n),
    layout: {
      hLineWidth: (i: number, noeud: Noeud) =>
        i === 0 || i === 1 || i === noeud.table.body.length ? 0.9 : 0.65,
      vLineWidth: (i: number, noeud: Noeud) =>
        i === 0 || i === noeud.table.widths.length ? 0.9 : 0.65,
      hLineColor: (i: number, noeud: Noeud) =>
        i === 0 || i === noeud.table.body.length ? COULEURS.cadre : COULEURS.grille,
      vLineColor: (i: number, noeud: Noeud) =>
        i === 0 || i === noeud.table.widths.length ? COULEURS.cadre : COULEURS.grille,
      paddingLeft: () => padding.h,
      paddingRight: () => padding.h,
      paddingTop: () => padding.v,
      paddingBottom: () => padding.v,
    },
    margin: [0, 0, 0, 8],
  };
}

function section(s: NonNullable<OptionsDocument['sections']>[number], rang: number): NoeudPdf {
  const contenu: NoeudPdf[] = [
    {
      text: s.titre,
      ...marquer(MARQUE_PLAN.section(rang)),
      bold: true,
      fontSize: 10.5,
      color: COULEURS.accent,
      margin: [0, 0, 0, 4],
    },
    ...s.paragraphes.map((p) => ({ text: p, fontSize: 9, lineHeight: 1.35, margin: [0, 0, 0, 4] })),
  ];
  if (s.points && s.points.length > 0) {
    contenu.push({ ul: [...s.points], fontSize: 8.8, lineHeight: 1.3, margin: [8, 2, 0, 4] });
  }
  if (s.encadre === 'simple' || s.encadre === 'juridique') {
    const juridique = s.encadre === 'juridique';
    return {
      table: {
        widths: partsEgales(1),
        body: [
          [
            {
              stack: contenu,
              fillColor: juridique ? COULEURS.fondJuridique : COULEURS.ligneOmbree,
            },
          ],
        ],
      },
      layout: dispositionCadre(0.75, juridique ? COULEURS.or : COULEURS.grilleClaire, [8, 8, 6, 6]),
      margin: [0, 3, 0, 7],
    };
  }
  return { stack: contenu, margin: [0, 3, 0, 7] };
}

function sommeEnLettres(mention: string): NoeudPdf {
  return {
    table: {
      widths: partsEgales(1),
      body: [
        [
          {
            text: [
              {
                text: 'Arrêté le présent document à la somme de : ',
                bold: true,
                color: COULEURS.accent,
              },
              { text: `${mention}.`, bold: true, color: COULEURS.texte },
            ],
            ...marquer(MARQUE_PLAN.somme),
            fontSize: 9.2,
            fillColor: COULEURS.fondMontant,
          },
        ],
      ],
    },
    layout: dispositionCadre(0.8, COULEURS.accent, [8, 8, 6, 6]),
    margin: [0, 6, 0, 6],
  };
}

export function construireDefinitionPdf(
  document: OptionsDocument,
  polices: PolicesPdf = choisirPolices(['Roboto-Regular.ttf']),
): DefinitionPdf {
  const doc = documentPourPdf(document);
  const m = metriquesPage(doc.orientation);
  const largeur = m.largeurUtilePt;
  const court =
    LIBELLE_ORIENTATION_COURT[doc.orientation === 'landscape' ? 'landscape' : 'portrait'];
  const content: NoeudPdf[] = [bandeau(largeur), entete(doc, largeur), filetsDoubles(largeur)];
  const sousTitre = doc.sousTitre?.trim();
  content.push({
    text: doc.titre.toUpperCase(),
    style: 'titre',
    alignment: 'center',
    margin: [0, 0, 0, sousTitre ? 4 : 12],
  });
  if (sousTitre) {
    content.push({
      text: sousTitre,
      alignment: 'center',
      fontSize: 8.5,
      color: COULEURS.attenue,
      margin: [0, 0, 0, 12],
    });
  }
  if (doc.pairesFiche && doc.pairesFiche.length > 0) {
    content.push(...blocsPaires(doc.pairesFiche, doc.orientation === 'landscape' ? 3 : 2));
  }
  if (doc.illustrationSvg) {
    const { svg, largeurPt, hauteurPt } = doc.illustrationSvg;
    content.push({
      columns: [
        { width: '*', text: '' },
        { width: largeurPt, svg, height: hauteurPt },
        { width: '*', text: '' },
      ],
      margin: [0, 4, 0, 10],
      unbreakable: true,
      headlineLevel: MARQUE_PLAN.illustration,
    });
  }
  if (doc.entetes.length > 0) content.push(tableau(doc));
  (doc.sections ?? []).forEach((s, rang) => content.push(section(s, rang)));
  if (doc.mentionSommeEnLettres) content.push(sommeEnLettres(doc.mentionSommeEnLettres));
  if (doc.signable) content.push(blocSignature(doc));
  return {
    pageSize: 'A4',
    pageOrientation: doc.orientation === 'landscape' ? 'landscape' : 'portrait',
    pageMargins: [m.margePt, m.margePt, m.margePt, MARGE_BAS_PT],
    defaultStyle: { font: polices.famille, fontSize: m.taillePolicePt, color: COULEURS.texte },
    styles: { titre: { fontSize: 13.5, bold: true, color: COULEURS.texte } },
    footer: (page: number, total: number): NoeudPdf => ({
      columns: [
        { width: '*', text: '' },
        { width: '*', text: `${court} · Page ${page} sur ${total}`, alignment: 'right' },
      ],
      margin: [m.margePt, 8, m.margePt, 16],
      fontSize: 7.5,
      color: COULEURS.gris,
    }),
    content,
  };
}
