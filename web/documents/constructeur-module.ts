// Turns module records into a document definition: a record sheet, a list
// of records, or a blank paper form to fill in on the pitch side.
import { calculerIndicateurs, catalogueModules } from '../core';
import { metriquesPage, LIBELLE_ORIENTATION } from './metriques';
import {
  LIGNE_ENTETE,
  miseEnPageParDefaut,
  resoudreAlignement,
  type MiseEnPageTableau,
} from './mise-en-page';
import {
  dateDuJourTexte,
  estChampMontant,
  formaterMontant,
  formaterValeurChamp,
  lireNombreMontant,
  montantEnLettres,
} from './format-documents';
import type {
  AlignementCellule,
  ChampSource,
  FicheSource,
  ModuleSource,
  OptionsDocument,
  Orientation,
  Structure,
  TypeDocument,
} from './types';

export const LONGUEUR_MAX_VALEUR_DEMI_LARGEUR = 48;
export const LIGNES_VIERGE: Readonly<Record<Orientation, number>> = { portrait: 12, landscape: 10 };

const MOTS_SOMME_EN_LETTRES = [
  'contrat',
  'reçu',
  'recu',
  'quittance',
  'facture',
  'vente',
  'versement',
  'caisse',
  'encaissement',
  'paiement',
  'paie',
  'bulletin',
  'cotisation',
  'loyer',
  'acompte',
  'solde',
  'décharge',
  'decharge',
  'indemnit',
  'contribution',
  'honoraire',
  'devis',
  'commande',
  'règlement',
  'reglement',
];
const CHAMPS_SOMME_PRIORITAIRES = [
  'montant_total',
  'montant_verse',
  'montant_mvt',
  'cout_total',
  'net_a_payer',
  'montant_attendu',
  'montant',
];

export interface DemandeDocumentModule {
  module: ModuleSource;
  fiches: readonly FicheSource[];
  titre: string;
  orientation: Orientation;
  type: TypeDocument;
  structure: Structure;
  miseEnPage?: MiseEnPageTableau;
  signable?: boolean;
  /** "JJ/MM/AAAA"; today when absent. */
  dateDocument?: string;
}

/** The form's shortened label: "Quantité " shortened, amounts tagged with the currency. */
export function libelleCourt(champ: ChampSource, devise: string): string {
  const libelle = champ.libelle.replace(/Quantité /g, 'Qté ');
  return estChampMontant(champ) ? `${libelle} (${devise})` : libelle;
}

function texteBrut(valeur: unknown): string {
  if (valeur === null || valeur === undefined) return '';
  return typeof valeur === 'string' ? valeur : String(valeur);
}

function referenceFiche(module: ModuleSource, fiche: FicheSource): string {
  const premiere = module.colonnes[0];
  const valeur = premiere ? texteBrut(fiche[premiere]).trim() : '';
  return valeur !== '' ? valeur : texteBrut(fiche.id).slice(0, 8);
}

function deviseDe(structure: Structure): string {
  return structure.devise?.trim() ? structure.devise : 'FCFA';
}

/** Whether a record sheet of this module is a money document that states its amount in words. */
export function demandeSommeEnLettres(module: ModuleSource, titre: string): boolean {
  const texte = [module.objetCentral, titre, module.table].join(' ').toLowerCase();
  return MOTS_SOMME_EN_LETTRES.some((mot) => texte.includes(mot));
}

export function montantPourLettres(module: ModuleSource, fiche: FicheSource): number | null {
  const montants = module.champs.filter((c) => estChampMontant(c));
  for (const cle of CHAMPS_SOMME_PRIORITAIRES) {
    const champ = montants.find((c) => c.cle === cle);
    if (champ && lireNombreMontant(fiche[cle]) > 0) return lireNombreMontant(fiche[cle]);
  }
  for (const champ of montants) {
    const valeur = lireNombreMontant(fiche[champ.cle]);
    if (valeur > 0) return valeur;
  }
  return null;
}

function construireVierge(d: DemandeDocumentModule, dateDocument: string): OptionsDocument {
  const { module, orientation, structure } = d;
  const champs = module.champs
    .filter((c) => c.type !== 'calcule')
    .slice(0, metriquesPage(orientation).maxChampsVierge);
  const nbLignes = LIGNES_VIERGE[orientation];
  return {
    titre: `Fiche de saisie vierge — ${module.nom}`,
    sousTitre: "Registre papier de terrain à reporter sans doublon dans l'application",
    dateDocument,
    structure,
    orientation,
    entetes: ['Repère', ...champs.map((c) => c.libelle), 'Reporté', 'Réf. app'],
    lignes: Array.from({ length: nbLignes }, (_, i) => [
      String(i + 1),
      ...champs.map(() => ''),
      '[ ]',
      '',
    ]),
    alignements: ['center', ...champs.map(() => 'left' as const), 'center', 'center'],
    densiteTableau: (d.miseEnPage ?? miseEnPageParDefaut()).densiteGlobale,
    signable: false,
  };
}

function construireFiche(d: DemandeDocumentModule, dateDocument: string): OptionsDocument {
  const { module, orientation, structure, titre } = d;
  const fiche = d.fiches[0];
  const devise = deviseDe(structure);
  const pairesFiche = module.champs.map((champ) => {
    const valeur = formaterValeurChamp(champ, fiche[champ.cle], devise);
    return {
      libelle: libelleCourt(champ, devise) || champ.libelle,
      valeur,
      estMontant: estChampMontant(champ),
      pleineLargeur: champ.type === 'textarea' || valeur.length > LONGUEUR_MAX_VALEUR_DEMI_LARGEUR,
    };
  });
  let mentionSommeEnLettres: string | undefined;
  if (demandeSommeEnLettres(module, titre)) {
    const montant = montantPourLettres(module, fiche);
    if (montant !== null) mentionSommeEnLettres = montantEnLettres(montant, devise);
  }
  return {
    titre,
    sousTitre: `${module.nom} — Document officiel ${LIBELLE_ORIENTATION[orientation]}`,
    reference: referenceFiche(module, fiche),
    dateDocument,
    structure,
    orientation,
    pairesFiche,
    entetes: [],
    lignes: [],
    alignements: [],
    mentionSommeEnLettres,
    signable: d.signable ?? true,
  };
}

/** List columns, grown in landscape with further non-textarea fields, cut to the page's maximum. */
export function colonnesListe(module: ModuleSource, orientation: Orientation): string[] {
  const max = metriquesPage(orientation).maxColonnes;
  const colonnes = [...module.colonnes];
  if (orientation === 'landscape') {
    for (const champ of module.champs) {
      if (colonnes.length >= max) break;
      if (champ.type !== 'textarea' && !colonnes.includes(champ.cle)) colonnes.push(champ.cle);
    }
  }
  return colonnes.slice(0, max);
}

/**
 * The module's amount KPIs over the listed rows, heading a list: the cash
 * state shows what came in, what went out and the balance, as its screen
 * and the home summary do, where a column total alone mixes the two.
 */
function indicateursMontants(
  module: ModuleSource,
  fiches: readonly FicheSource[],
  devise: string,
): string | undefined {
  const definition = catalogueModules.find((m) => m.id === module.id);
  if (!definition || fiches.length === 0) return undefined;
  const textes = calculerIndicateurs(definition, fiches)
    .filter((k) => k.estMontant)
    .map((k) => `${k.libelle} : ${formaterMontant(k.valeur, devise)}`);
  return textes.length > 0 ? textes.join(' · ') : undefined;
}

function construireListe(d: DemandeDocumentModule, dateDocument: string): OptionsDocument {
  const { module, orientation, structure, fiches } = d;
  const miseEnPage = d.miseEnPage ?? miseEnPageParDefaut();
  const devise = deviseDe(structure);
  const cles = colonnesListe(module, orientation);
  const champs = cles.map((cle) => module.champs.find((c) => c.cle === cle));
  const entetes = cles.map((cle, i) => {
    const champ = champs[i];
    return champ ? libelleCourt(champ, devise) || champ.libelle || cle : cle;
  });
  const alignementsEntetes: AlignementCellule[] = cles.map((cle, i) =>
    resoudreAlignement(miseEnPage, LIGNE_ENTETE, cle, champs[i]?.type),
  );
  const lignes = fiches.map((fiche) =>
    cles.map((cle, i) => {
      const champ = champs[i];
      return champ ? formaterValeurChamp(champ, fiche[cle], devise) : texteBrut(fiche[cle]);
    }),
  );
  const alignementsCellules = fiches.map((fiche) =>
    cles.map((cle, i) => resoudreAlignement(miseEnPage, texteBrut(fiche.id), cle, champs[i]?.type)),
  );
  const estMontant = champs.map((c) => (c ? estChampMontant(c) : false));
  let ligneTotaux: string[] | undefined;
  if (fiches.length > 0 && estMontant.some(Boolean)) {
    ligneTotaux = cles.map((cle, i) => {
      if (i === 0) return `TOTAL (${fiches.length})`;
      if (!estMontant[i]) return '';
      const somme = fiches.reduce((total, f) => total + lireNombreMontant(f[cle]), 0);
      return formaterMontant(somme, devise);
    });
  }
  // Under the title, where every renderer prints it and the pages stay those of the table.
  const sousTitre = indicateursMontants(module, fiches, devise);
  return {
    titre: d.titre,
    reference: fiches.length === 1 ? referenceFiche(module, fiches[0]) : undefined,
    dateDocument,
    structure,
    orientation,
    ...(sousTitre ? { sousTitre } : {}),
    entetes,
    lignes,
    ligneTotaux,
    alignements: alignementsEntetes.map((a) => a.h),
    alignementsEntetes,
    alignementsCellules,
    densiteTableau: miseEnPage.densiteGlobale,
    signable: d.signable ?? true,
  };
}

export function construireDocumentModule(d: DemandeDocumentModule): OptionsDocument {
  const dateDocument = d.dateDocument ?? dateDuJourTexte();
  if (d.type === 'vierge') return construireVierge(d, dateDocument);
  if (d.type === 'fiche' && d.fiches.length === 1) return construireFiche(d, dateDocument);
  return construireListe(d, dateDocument);
}

/** Titles the module view gives its documents. */
export const titresDocumentsModule = {
  liste: (module: ModuleSource): string => `État — ${module.nom}`,
  selection: (module: ModuleSource, n: number): string => `${module.nom} — Sélection (${n})`,
  fiche: (module: ModuleSource): string => module.objetCentral,
  vierge: (module: ModuleSource): string => `Fiche de saisie vierge — ${module.nom}`,
};
