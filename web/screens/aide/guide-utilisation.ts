// The printable user guide: three general sections, then one per module with
// its document and main fields from the catalogue.
import { dateDuJour } from '../../core';
import {
  nomFichierGuide,
  PREFIXE_DOCUMENTS,
  type OptionsDocument,
  type Orientation,
  type SectionDocument,
} from '../../documents';
import { APPLICATION, type Structure } from '../../types';
import type { ModuleAide } from './contenu-aide';

const CHAMPS_PRINCIPAUX = 6;

function sectionModule(module: ModuleAide): SectionDocument {
  const document = module.documents[0]?.nom ?? 'Pièce A4';
  const champs = module.champs.slice(0, CHAMPS_PRINCIPAUX).map((c) => c.libelle);
  return {
    titre: `Module : ${module.nom} (${module.objetCentral})`,
    paragraphes: [
      `Document officiel associé : ${document}.`,
      `Champs principaux : ${champs.join(', ')}.`,
    ],
    points: [
      'Appuyez sur « + » pour créer un nouvel enregistrement.',
      'Ouvrez une ligne pour consulter la fiche complète, partager sur WhatsApp, afficher « Aperçu & PDF A4 » ou « Imprimer ».',
      'Utilisez « Fiche vierge » en tête de liste pour imprimer un relevé papier de terrain.',
    ],
  };
}

export function documentGuide(
  modules: readonly ModuleAide[],
  structure: Structure,
  orientation: Orientation = 'portrait',
  maintenant: Date = new Date(),
): OptionsDocument {
  const generales: SectionDocument[] = [
    {
      titre: '1. Travail 100 % hors ligne et données sur votre appareil',
      paragraphes: [
        `Toutes vos données dans ${APPLICATION.nom} sont enregistrées directement sur votre téléphone ou votre ordinateur.`,
        "Aucune connexion Internet n'est demandée pour saisir vos fiches, rechercher, filtrer, calculer, imprimer ou enregistrer vos documents PDF et CSV.",
      ],
      encadre: 'simple',
    },
    {
      titre: '2. Mises à jour ponctuelles sans perte de données',
      paragraphes: [
        'Aucune mise à jour ne se lance toute seule en arrière-plan. Ouvrez « Mises à jour & Nouveautés » quand vous le souhaitez pour lire le journal des améliorations en français clair ou vérifier si une nouvelle version certifiée est disponible.',
        'Avant chaque mise à jour, une sauvegarde locale automatique protège vos fiches.',
      ],
      encadre: 'simple',
    },
    {
      titre: '3. Sauvegardes chiffrées et verrouillage par code PIN',
      paragraphes: [
        'Dans Paramètres, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre session en un geste avec le bouton cadenas en haut à droite.',
      ],
      encadre: 'simple',
    },
  ];
  return {
    titre: `Guide d'utilisation hors ligne — ${APPLICATION.nom}`,
    sousTitre: `Manuel pratique pas-à-pas · Version ${APPLICATION.version}`,
    reference: `AIDE-${PREFIXE_DOCUMENTS}`,
    dateDocument: dateDuJour(maintenant),
    structure,
    orientation,
    entetes: [],
    lignes: [],
    alignements: [],
    sections: [...generales, ...modules.map(sectionModule)],
    signable: false,
  };
}

export const nomFichierGuideUtilisation = nomFichierGuide;

/** Viewer messages of the guide when the bridge says nothing. */
export const MESSAGES_GUIDE = Object.freeze({
  enregistrement: 'Guide PDF enregistré.',
  echecEnregistrement: "Échec de l'export PDF.",
  impression: 'Impression prête.',
  echecImpression: 'Impression impossible.',
});
