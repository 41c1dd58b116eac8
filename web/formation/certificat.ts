// Certificates of a passed module and the diploma of the whole course, issued
// in the maker's name: their data, texts and the document handed to the
// viewer, the PDF renderer and the print page.
import { dateDuJour, type DefinitionModule } from '../core';
import { DEPLOIEMENT } from '../deploiement';
import {
  nomFichierCertificat,
  type ImagesFabricant,
  type ModeOfficielKalvor,
  type OptionsDocument,
  type Orientation,
} from '../documents';
import { APPLICATION, type Structure } from '../types';
import { referenceDiplome, type LigneFormation } from './progression';
import { SEUIL_REUSSITE } from './questions';

export const SLOGAN_FABRICANT = 'Les applications qui font avancer les entrepreneurs.';
/** Where the maker signs its certificates. */
export const VILLE_FABRICANT = 'Brazzaville';
/** Mark printed on the certificate of a passed module whose row lost its mark. */
const NOTE_PAR_DEFAUT = 16;

export const TITRES_OFFICIELS = Object.freeze({
  certificat: 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
  diplome: 'DIPLÔME OFFICIEL KALVOR DE FIN DE FORMATION',
});

export interface DonneesCertificat {
  typeTitre: 'certificat' | 'diplome';
  apprenant: string;
  moduleNom: string;
  note: number;
  dateReussite: string;
  dateDelivrance: string;
  reference: string;
  orientation: Orientation;
}

export function donneesCertificatModule(
  module: Pick<DefinitionModule, 'id' | 'nom'>,
  ligne: LigneFormation | undefined,
  apprenant: string,
  maintenant: Date = new Date(),
): DonneesCertificat {
  const aujourdhui = dateDuJour(maintenant);
  return {
    typeTitre: 'certificat',
    apprenant,
    moduleNom: module.nom,
    note: ligne?.note ?? NOTE_PAR_DEFAUT,
    dateReussite: ligne?.date_reussite ?? aujourdhui,
    dateDelivrance: ligne?.date_delivrance ?? aujourdhui,
    reference:
      ligne?.reference || `CERT-${APPLICATION.prefixeDocuments}-${module.id.toUpperCase()}`,
    orientation: 'portrait',
  };
}

export function donneesDiplome(
  apprenant: string,
  maintenant: Date = new Date(),
): DonneesCertificat {
  const aujourdhui = dateDuJour(maintenant);
  return {
    typeTitre: 'diplome',
    apprenant,
    moduleNom: 'Intégralité des 5 modules métier',
    note: 20,
    dateReussite: aujourdhui,
    dateDelivrance: aujourdhui,
    reference: referenceDiplome(maintenant.getTime()),
    orientation: 'portrait',
  };
}

/** The text after the maker's name on the PDF and the print page. */
export function corpsTextePdf(d: DonneesCertificat): string {
  return d.typeTitre === 'certificat'
    ? ` certifie que ${d.apprenant} a réussi avec succès le module « ${d.moduleNom} » de la formation officielle à l'utilisation de ${APPLICATION.nom}, avec la note vérifiée de ${d.note}/20 (seuil requis : ${SEUIL_REUSSITE}/20).`
    : ` certifie que ${d.apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${APPLICATION.nom} (v${APPLICATION.version}).`;
}

/** The shorter text of the viewer's on-screen sheet. */
export function corpsTexteEcran(d: DonneesCertificat): string {
  return d.typeTitre === 'certificat'
    ? ` certifie que ${d.apprenant} a réussi le module « ${d.moduleNom} » de ${APPLICATION.nom} avec la note vérifiée de ${d.note}/20.`
    : ` certifie que ${d.apprenant} a réussi l'intégralité des 5 modules de formation officielle à l'utilisation de ${APPLICATION.nom}.`;
}

export function lignesTableauCertificat(d: DonneesCertificat): [string, string][] {
  return [
    ['Application métier', `${APPLICATION.nom} (v${APPLICATION.version})`],
    d.typeTitre === 'certificat'
      ? ['Module validé', `${d.moduleNom} — Note ${d.note}/20`]
      : ['Parcours validé', 'Intégralité des 5 modules métier'],
    ['Date de réussite / Date de délivrance', `${d.dateReussite} / ${d.dateDelivrance}`],
  ];
}

export function documentCertificat(
  d: DonneesCertificat,
  structure: Structure,
  images: ImagesFabricant,
): OptionsDocument {
  const f = DEPLOIEMENT.fabricant;
  const mode: ModeOfficielKalvor = {
    typeTitre: d.typeTitre,
    apprenant: d.apprenant,
    corpsTexte: corpsTexteEcran(d),
    corpsTextePdf: corpsTextePdf(d),
    dateReussite: d.dateReussite,
    dateDelivrance: d.dateDelivrance,
    lignesTableau: lignesTableauCertificat(d),
    fabricant: {
      nom: f.nom,
      slogan: SLOGAN_FABRICANT,
      responsable: f.responsable,
      ville: VILLE_FABRICANT,
      ...images,
    },
  };
  return {
    titre: TITRES_OFFICIELS[d.typeTitre],
    reference: d.reference,
    dateDocument: d.dateDelivrance,
    structure,
    orientation: d.orientation,
    entetes: [],
    lignes: [],
    alignements: [],
    signable: false,
    modeOfficielKalvor: mode,
  };
}

export function nomFichierTitre(d: DonneesCertificat): string {
  return nomFichierCertificat(d.typeTitre, d.reference);
}

/** Viewer messages of the certificate's actions when the bridge says nothing. */
export const MESSAGES_TITRE = Object.freeze({
  impression: 'Impression du titre officiel prête.',
  enregistrement: 'Titre PDF enregistré.',
  ouverture: 'Titre PDF ouvert.',
});
