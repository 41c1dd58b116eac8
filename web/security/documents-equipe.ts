// The two statements of the security screens, as document definitions for
// the A4 viewer, the PDF and the print page: who has access to the team's
// data, and the newest journal entries with their digests.
import { PREFIXE_DOCUMENTS, type OptionsDocument } from '../documents';
import { aujourdhui } from '../format';
import { LONGUEUR_EMPREINTE_DOCUMENT } from './journal-ecran';
import { enteteHorodatageLocal, horodatageLocal } from './journal-lisible';
import { libelleRole } from './permissions';

type Structure = OptionsDocument['structure'];

export const TITRE_DOCUMENT_EQUIPE = "État des accès d'équipe & partage Wi-Fi local";
export const TITRE_DOCUMENT_JOURNAL = "Journal d'audit chaîné SHA-256";
export const REFERENCE_DOCUMENT_EQUIPE = `EQP-${PREFIXE_DOCUMENTS}`;
export const REFERENCE_DOCUMENT_JOURNAL = `AUD-${PREFIXE_DOCUMENTS}`;

/** The members of an account the team table and document read. */
export interface CompteAffiche {
  identifiant: string;
  nom_complet: string;
  role: unknown;
  actif: boolean;
  premier_acces?: boolean;
}

/** "—" for the owner, else whether the collaborator has personalised the first access. */
export function libellePremierAcces(compte: CompteAffiche): string {
  if (compte.role === 'proprietaire') return '—';
  return compte.premier_acces === true ? 'À personnaliser' : 'Personnalisé';
}

export function libelleStatutCompte(compte: CompteAffiche): string {
  return compte.actif === true ? 'Actif' : 'Révoqué';
}

export interface DemandeDocumentEquipe {
  comptes: readonly CompteAffiche[];
  structure: Structure;
  /** The LAN server's base address while sharing is on; absent when it is stopped. */
  urlBase?: string | null;
  dateDocument?: string;
}

export function documentEquipe(demande: DemandeDocumentEquipe): OptionsDocument {
  return {
    titre: TITRE_DOCUMENT_EQUIPE,
    sousTitre: demande.urlBase
      ? `Serveur Wi-Fi actif : ${demande.urlBase}`
      : 'Serveur Wi-Fi local arrêté',
    reference: REFERENCE_DOCUMENT_EQUIPE,
    dateDocument: demande.dateDocument ?? aujourdhui(),
    structure: demande.structure,
    orientation: 'portrait',
    entetes: ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'],
    lignes: demande.comptes.map((c) => [
      String(c.identifiant),
      String(c.nom_complet),
      libelleRole(c.role),
      libellePremierAcces(c),
      libelleStatutCompte(c),
    ]),
    alignements: ['left', 'left', 'center', 'center', 'center'],
    signable: true,
  };
}

/** The members of a journal entry the document prints. */
export interface EntreeJournalAffichee {
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  hash_courant: string;
}

export interface DemandeDocumentJournal {
  /** The entries loaded by the screen, newest first. */
  entrees: readonly EntreeJournalAffichee[];
  /** What the screen shows of each entry (same order), when it has it read. */
  lisibles?: readonly { horodatage: string; utilisateur: string; cible: string }[];
  structure: Structure;
  /** The verification line when one is shown. */
  resultatVerification?: string | null;
  dateDocument?: string;
}

export function documentJournal(demande: DemandeDocumentJournal): OptionsDocument {
  return {
    titre: TITRE_DOCUMENT_JOURNAL,
    sousTitre:
      demande.resultatVerification ||
      `${demande.entrees.length} opération(s) horodatées et scellées`,
    reference: REFERENCE_DOCUMENT_JOURNAL,
    dateDocument: demande.dateDocument ?? aujourdhui(),
    structure: demande.structure,
    orientation: 'landscape',
    entetes: [enteteHorodatageLocal(), 'Utilisateur', 'Action', 'Cible', 'Empreinte SHA-256'],
    lignes: demande.entrees.map((e, i) => {
      const lisible = demande.lisibles?.[i];
      const cible = String(e.cible);
      // On paper the record's name sits beside the stored target, kept whole.
      const cibleDocument =
        lisible && lisible.cible !== cible ? `${lisible.cible}\n${cible}` : cible;
      return [
        lisible?.horodatage ?? horodatageLocal(e.horodatage),
        lisible?.utilisateur ?? String(e.utilisateur),
        String(e.action),
        cibleDocument,
        String(e.hash_courant).slice(0, LONGUEUR_EMPREINTE_DOCUMENT),
      ];
    }),
    alignements: ['left', 'left', 'left', 'left', 'left'],
    signable: true,
  };
}
