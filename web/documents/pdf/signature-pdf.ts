// The signature block that closes a document: place and date, the signer's
// function and name, and the imported signature and stamp when switched on.
import { texteNettoye } from '../../commun';
import type { OptionsDocument } from '../types';
import { MARQUE_PLAN, marquer } from './plan-pages';
import { COULEURS, LARGEUR_BLOC_SIGNATURE_PT, type NoeudPdf } from './styles-pdf';

export function ligneFaitA(doc: OptionsDocument): string {
  const ville = (doc.structure.villeSignature ?? '').trim() || '________';
  return `Fait à ${ville}, le ${doc.dateDocument}`;
}

export function fonctionSignataire(doc: OptionsDocument): string {
  return (doc.structure.signataireFonction ?? '').trim() || 'Le Responsable';
}

export function nomSignataire(doc: OptionsDocument): string {
  return [doc.structure.signataireTitre, doc.structure.signataireNom]
    .map(texteNettoye)
    .filter((t) => t !== '')
    .join(' ');
}

/** The imported pictures placed on the signature, only those switched on and present. */
export function imagesSignature(doc: OptionsDocument): { signature?: string; cachet?: string } {
  const s = doc.structure;
  return {
    signature: s.apposerSignature && s.signatureDataUrl ? s.signatureDataUrl : undefined,
    cachet: s.apposerCachet && s.cachetDataUrl ? s.cachetDataUrl : undefined,
  };
}

export function blocSignature(doc: OptionsDocument): NoeudPdf {
  const { signature, cachet } = imagesSignature(doc);
  const contenu: NoeudPdf[] = [
    {
      text: ligneFaitA(doc),
      ...marquer(MARQUE_PLAN.signature),
      fontSize: 8.5,
      color: COULEURS.attenue,
      margin: [0, 0, 0, 5],
    },
    { text: fonctionSignataire(doc), bold: true, fontSize: 10, margin: [0, 0, 0, 8] },
  ];
  if (signature || cachet) {
    const images: NoeudPdf[] = [];
    if (signature) images.push({ width: 'auto', image: signature, fit: [105, 64] });
    if (cachet) images.push({ width: 'auto', image: cachet, fit: [72, 72] });
    contenu.push({
      columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }],
      columnGap: 8,
      margin: [0, 2, 0, 6],
    });
    contenu.push({
      text: 'Signature importée',
      fontSize: 7,
      color: COULEURS.grisMoyen,
      italics: true,
    });
  } else {
    contenu.push({
      text: 'Signature et cachet',
      fontSize: 8,
      color: COULEURS.gris,
      margin: [0, 18, 0, 32],
    });
  }
  const nom = nomSignataire(doc);
  if (nom) contenu.push({ text: nom, bold: true, fontSize: 10, color: COULEURS.accent });
  return {
    unbreakable: true,
    margin: [0, 18, 0, 0],
    columns: [
      { width: '*', text: '' },
      {
        width: '*',
        columns: [
          { width: '*', text: '' },
          { width: LARGEUR_BLOC_SIGNATURE_PT, stack: contenu, alignment: 'center' },
          { width: '*', text: '' },
        ],
      },
    ],
  };
}
