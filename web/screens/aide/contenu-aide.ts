// What the help screen says: its topics, the three getting-started cards and
// one walk-through per module, built from the catalogue so a module's steps
// name its own required fields. Plain data; the screen lays it out.
import type { DefinitionModule } from '../../core';
import { APPLICATION } from '../../types';

export type ModuleAide = Pick<
  DefinitionModule,
  'id' | 'nom' | 'nomCourt' | 'icone' | 'objetCentral' | 'champs' | 'documents'
>;

/** A piece of a paragraph; `gras` pieces are shown in bold. */
export interface SegmentTexte {
  texte: string;
  gras?: boolean;
}

export interface CartePriseEnMain {
  numero: number;
  titre: string;
  paragraphe: SegmentTexte[];
  /** The updates button; never on a collaborator device. */
  bouton?: { libelle: string; ecran: 'mises_a_jour' };
}

export interface SujetAide {
  id: string;
  libelle: string;
  /** Icon name of a module topic. */
  icone?: string;
}

export interface SujetModuleAide {
  moduleId: string;
  titre: string;
  ligneObjet: string;
  etapes: [string, string, string, string];
  boutonOuvrir: string;
}

export const ID_PRISE_EN_MAIN = 'prise-en-main';

export const TEXTES_AIDE = Object.freeze({
  titreEcran: 'Aide interactive',
  sousTitre: 'Guide pas-à-pas disponible sans Internet',
  boutonGuide: 'Guide PDF / Imprimer',
  boutonFormation: 'Ouvrir la Formation',
});

export function titreAide(): string {
  return `Aide interactive hors ligne — ${APPLICATION.nom}`;
}

export function sujetsAide(modules: readonly ModuleAide[]): SujetAide[] {
  return [
    { id: ID_PRISE_EN_MAIN, libelle: 'Prise en main' },
    ...modules.map((m) => ({ id: m.id, libelle: m.nomCourt, icone: m.icone })),
  ];
}

export function cartesPriseEnMain(estSecondaire: boolean): CartePriseEnMain[] {
  return [
    {
      numero: 1,
      titre: 'Travail 100 % hors ligne et données locales',
      paragraphe: [
        {
          texte:
            "Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.",
        },
      ],
    },
    {
      numero: 2,
      titre: 'Mises à jour ponctuelles et journal des nouveautés',
      paragraphe: [
        { texte: 'Dans ' },
        { texte: 'Mises à jour & Nouveautés', gras: true },
        {
          texte:
            ', consultez à tout moment sans Internet ce que chaque version apporte en français simple. Lorsque vous cliquez sur ',
        },
        { texte: 'Vérifier les mises à jour', gras: true },
        {
          texte:
            ", une sauvegarde locale protège d'abord vos fiches avant toute installation : vos données sont conservées intégralement.",
        },
      ],
      ...(estSecondaire
        ? {}
        : {
            bouton: { libelle: 'Ouvrir Mises à jour & Nouveautés', ecran: 'mises_a_jour' as const },
          }),
    },
    {
      numero: 3,
      titre: 'Sauvegardes chiffrées et sécurité',
      paragraphe: [
        { texte: 'Dans ' },
        { texte: 'Paramètres', gras: true },
        {
          texte:
            ', exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans la barre supérieure.',
        },
      ],
    },
  ];
}

/** Required fields' labels, else the first four fields' labels. */
export function champsAides(module: ModuleAide): string[] {
  const obligatoires = module.champs.filter((c) => c.obligatoire === true);
  return (obligatoires.length > 0 ? obligatoires : module.champs.slice(0, 4)).map((c) => c.libelle);
}

export function sujetModule(module: ModuleAide): SujetModuleAide {
  const document = module.documents[0]?.nom ?? 'Document A4';
  return {
    moduleId: module.id,
    titre: `Module : ${module.nom}`,
    ligneObjet: `Objet géré : ${module.objetCentral} · Document associé : ${document}.`,
    etapes: [
      'Ouvrez le formulaire de création avec le bouton carré « + » en haut à droite de la liste.',
      `Renseignez les champs obligatoires : ${champsAides(module).join(', ')}.`,
      "Ouvrez n'importe quelle ligne pour voir la fiche complète, la modifier, la partager sur WhatsApp, afficher « Aperçu & PDF A4 » ou « Imprimer ».",
      'Utilisez « Fiche vierge » en haut de la liste pour imprimer un formulaire papier à remplir sur le terrain, ou « CSV » pour exporter ou importer vos tableaux.',
    ],
    boutonOuvrir: `Ouvrir ${module.nom}`,
  };
}
