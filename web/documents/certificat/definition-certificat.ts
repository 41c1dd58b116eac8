// The PDF layout of a certificate or diploma: one A4 page with the maker's
// header, the learner, the text, a summary table and the manager's signature
// beside the round stamp. Pure, like the ordinary document definition.
import {
  COULEURS,
  filetsDoubles,
  type DefinitionPdf,
  type NoeudPdf,
  type PolicesPdf,
} from '../pdf/definition-pdf';
import { metriquesPage } from '../metriques';
import type { OptionsDocument } from '../types';
import type { ModeOfficielKalvor } from './types';

export const MARGES_CERTIFICAT_PT = { gauche: 36, haut: 32, droite: 36, bas: 40 } as const;
export const LARGEUR_COLONNE_SIGNATURE_PT = 270;
const BOITE_LOGO = { largeur: 120, hauteur: 60, colonne: 130 } as const;
const BOITE_SIGNATURE = { largeur: 118, hauteur: 76 } as const;
const BOITE_CACHET = { largeur: 94, hauteur: 94 } as const;
const GRILLE_TABLEAU = '#94A3B8';

/** Usable width between the certificate's side margins (523 portrait, 770 landscape). */
export function largeurCertificat(orientation: OptionsDocument['orientation']): number {
  return Math.round(
    metriquesPage(orientation).largeurPt -
      MARGES_CERTIFICAT_PT.gauche -
      MARGES_CERTIFICAT_PT.droite,
  );
}

/** A picture fitted into its box, or the same box left empty when the picture is missing. */
function image(source: string | undefined, largeur: number, hauteur: number): NoeudPdf {
  return source
    ? { width: largeur, image: source, fit: [largeur, hauteur], alignment: 'center' }
    : { width: largeur, text: '', margin: [0, hauteur, 0, 0] };
}

function bandeau(largeur: number): NoeudPdf {
  const bleu = Math.round(0.74 * largeur);
  return {
    canvas: [
      { type: 'rect', x: 0, y: 0, w: bleu, h: 8, color: COULEURS.accent },
      { type: 'rect', x: bleu, y: 0, w: largeur - bleu, h: 8, color: COULEURS.or },
    ],
    margin: [0, 0, 0, 12],
  };
}

function entete(doc: OptionsDocument, mode: ModeOfficielKalvor): NoeudPdf {
  const f = mode.fabricant;
  return {
    columns: [
      {
        width: '*',
        stack: [
          { text: f.nom, bold: true, fontSize: 16, color: COULEURS.accent },
          { text: f.slogan, italics: true, fontSize: 8.5, color: COULEURS.attenue },
        ],
      },
      {
        width: BOITE_LOGO.colonne,
        stack: [image(f.logo, BOITE_LOGO.largeur, BOITE_LOGO.hauteur)],
        alignment: 'center',
      },
      {
        width: '*',
        alignment: 'right',
        stack: [
          { text: `Réf. : ${doc.reference ?? ''}`, bold: true, fontSize: 9 },
          { text: `Réussite : ${mode.dateReussite}`, fontSize: 8.5, color: COULEURS.ardoise },
          { text: `Délivré le : ${mode.dateDelivrance}`, fontSize: 8.5, color: COULEURS.ardoise },
        ],
      },
    ],
    columnGap: 10,
    margin: [0, 0, 0, 10],
  };
}

const COLONNE_LIBELLE_PT = 170;
const PADDING_TABLEAU_PT = 8;
const TRAIT_TABLEAU_PT = 0.75;

function tableau(mode: ModeOfficielKalvor, largeur: number): NoeudPdf {
  // The value column gets the rest of the width as a fixed figure: a '*'
  // column would widen to its longest word and push the table off the page.
  const valeur = largeur - COLONNE_LIBELLE_PT - 4 * PADDING_TABLEAU_PT - 3 * TRAIT_TABLEAU_PT;
  return {
    table: {
      widths: [COLONNE_LIBELLE_PT, valeur],
      body: mode.lignesTableau.map(([libelle, valeur]) => [
        { text: libelle, bold: true, fillColor: COULEURS.ligneOmbree },
        { text: valeur },
      ]),
    },
    layout: {
      hLineWidth: () => TRAIT_TABLEAU_PT,
      vLineWidth: () => TRAIT_TABLEAU_PT,
      hLineColor: () => GRILLE_TABLEAU,
      vLineColor: () => GRILLE_TABLEAU,
      paddingLeft: () => PADDING_TABLEAU_PT,
      paddingRight: () => PADDING_TABLEAU_PT,
      paddingTop: () => 6,
      paddingBottom: () => 6,
    },
    margin: [0, 0, 0, 16],
  };
}

/** The manager's column: never split across pages. */
function colonneSignature(doc: OptionsDocument, mode: ModeOfficielKalvor): NoeudPdf {
  const f = mode.fabricant;
  const largeurTrait = LARGEUR_COLONNE_SIGNATURE_PT - 40;
  return {
    unbreakable: true,
    columns: [
      { width: '*', text: '' },
      {
        width: LARGEUR_COLONNE_SIGNATURE_PT,
        alignment: 'center',
        stack: [
          {
            text: `Fait à ${f.ville}, le ${doc.dateDocument}`,
            fontSize: 9,
            color: COULEURS.attenue,
            margin: [0, 0, 0, 4],
          },
          { text: `POUR ${f.nom}`, bold: true, fontSize: 8.5, color: COULEURS.accent },
          { text: 'Le Manager', bold: true, fontSize: 12, margin: [0, 2, 0, 4] },
          {
            columns: [
              { width: '*', text: '' },
              image(f.signature, BOITE_SIGNATURE.largeur, BOITE_SIGNATURE.hauteur),
              image(f.cachet, BOITE_CACHET.largeur, BOITE_CACHET.hauteur),
              { width: '*', text: '' },
            ],
            columnGap: 6,
          },
          {
            canvas: [
              {
                type: 'line',
                x1: 20,
                y1: 0,
                x2: 20 + largeurTrait,
                y2: 0,
                lineWidth: 1.2,
                lineColor: COULEURS.or,
              },
            ],
            margin: [0, 4, 0, 4],
          },
          { text: f.responsable, bold: true, fontSize: 11.5, color: COULEURS.accent },
        ],
      },
    ],
  };
}

export function construireDefinitionCertificat(
  doc: OptionsDocument,
  mode: ModeOfficielKalvor,
  polices: PolicesPdf,
): DefinitionPdf {
  const largeur = largeurCertificat(doc.orientation);
  const f = mode.fabricant;
  const m = MARGES_CERTIFICAT_PT;
  const content: NoeudPdf[] = [
    bandeau(largeur),
    entete(doc, mode),
    filetsDoubles(largeur, { epais: 1.8, fin: 0.9, ecart: 3.5, marge: 18 }),
    {
      text: doc.titre,
      bold: true,
      fontSize: 17,
      color: COULEURS.accent,
      alignment: 'center',
      margin: [0, 0, 0, 14],
    },
    { text: 'Décerné à', fontSize: 11, color: COULEURS.gris, alignment: 'center' },
    { text: mode.apprenant, bold: true, fontSize: 20, alignment: 'center', margin: [0, 2, 0, 12] },
    {
      text: [{ text: f.nom, bold: true }, { text: mode.corpsTextePdf }],
      fontSize: 11.5,
      lineHeight: 1.5,
      alignment: 'center',
      margin: [20, 0, 20, 16],
    },
    tableau(mode, largeur),
    colonneSignature(doc, mode),
  ];
  return {
    pageSize: 'A4',
    pageOrientation: doc.orientation === 'landscape' ? 'landscape' : 'portrait',
    pageMargins: [m.gauche, m.haut, m.droite, m.bas],
    defaultStyle: { font: polices.famille, fontSize: 10, color: COULEURS.texte },
    footer: (page: number, total: number): NoeudPdf => ({
      columns: [
        { width: '*', text: `${f.nom} — ${f.slogan}` },
        {
          width: 'auto',
          text: `Réf. ${doc.reference ?? ''} · Page ${page} sur ${total}`,
          alignment: 'right',
        },
      ],
      margin: [m.gauche, 12, m.droite, 0],
      fontSize: 7.5,
      color: COULEURS.gris,
    }),
    content,
  };
}
