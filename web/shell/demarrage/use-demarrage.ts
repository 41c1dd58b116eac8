// Start-up: one asynchronous chain that finds out what this page is (a
// collaborator device, or the principal device with its store) and reads
// what the first screen needs. The shell shows the loading text meanwhile.
import { useEffect, useState } from 'react';
import { compterFiches, lireComptes, lireStructure, ouvrirBase, type Compte } from '../../core';
import { CLE_SESSION_UID, hotePresent, lireSession } from '../../bridge';
import { decisionDemarrage, type DecisionDemarrage } from '../../security';
import { configurerPartage, detecterModeCollaborateur } from '../../sharing';
import { chercherCopieClub, type FileConflits, type OffreCopieClub } from '../../backup';
import { rappelMajDu } from '../../mises-a-jour';
import { calendrierEquipeIcs, prechargerTableauSaison } from '../../screens/accueil';
import { APPLICATION, fusionnerStructure, type Structure } from '../../types';
import {
  creerClientCollaborateur,
  type AppareilCollaborateur,
} from '../collaborateur/use-appareil-collaborateur';

/** What the principal device read at start. */
export interface LectureDemarrage {
  comptes: Compte[];
  decision: DecisionDemarrage<Compte>;
  structure: Structure;
  /** The host's copy of the club, offered back to an empty store. */
  offre: OffreCopieClub | null;
  comptages: Record<string, number>;
  rappelMaj: boolean;
}

export type Demarrage =
  | { etat: 'chargement' }
  | { etat: 'erreur'; message: string }
  | { etat: 'collaborateur'; appareil: AppareilCollaborateur }
  | { etat: 'principal'; lecture: LectureDemarrage };

export interface DependancesDemarrage {
  fileConflits: FileConflits;
  /** Who acts, as the team sharing writes it in the journal. */
  utilisateurCourant(): string;
}

async function lirePrincipal(d: DependancesDemarrage): Promise<Demarrage> {
  // The store first: a refusal (private mode, full disk, a newer version
  // left by another build) is said in French instead of failing the reads.
  const ouverture = await ouvrirBase();
  if (!ouverture.ok) return { etat: 'erreur', message: ouverture.message };
  // The season board's records are read while the PIN is typed; nothing
  // of them shows before the session opens.
  prechargerTableauSaison();
  // Independent reads: run together so the first screen waits for the slowest only.
  const [comptes, structure] = await Promise.all([lireComptes(), lireStructure()]);
  const decision = decisionDemarrage(comptes, lireSession(CLE_SESSION_UID));
  // An empty store (a new browser, cleared data, another port) while the
  // host keeps the club: the owner is offered it back.
  const offre = comptes.length === 0 ? await chercherCopieClub().catch(() => null) : null;
  // Counting scans every record; the PIN and creation screens show no count,
  // and unlocking recounts, so only an open session waits for it.
  const comptages = decision.etat === 'ouvert' ? await compterFiches() : {};
  if (hotePresent()) {
    // The principal device's sharing: a server still running in the host
    // after a reload is adopted and its cycle resumes.
    const partage = configurerPartage({
      application: {
        nom: APPLICATION.nom,
        version: APPLICATION.version,
        identifiantPaquet: APPLICATION.identifiantPaquet,
      },
      structureAvecDefauts: (stockee) => fusionnerStructure(stockee),
      utilisateurCourant: d.utilisateurCourant,
      calendrierIcs: () => calendrierEquipeIcs(),
    });
    await partage.adopterAuDemarrage();
  }
  return {
    etat: 'principal',
    lecture: { comptes, decision, structure, offre, comptages, rappelMaj: rappelMajDu() },
  };
}

async function demarrer(d: DependancesDemarrage): Promise<Demarrage> {
  // First question: is this page a collaborator device? Such a page never
  // opens the club's records locally; it signs in to the principal device.
  const detection = await detecterModeCollaborateur();
  if (detection.collaborateur) {
    const client = creerClientCollaborateur(d.fileConflits);
    await client.reprendreSession();
    return {
      etat: 'collaborateur',
      appareil: {
        client,
        invite: detection.invite,
        structureNom: detection.info?.structure_nom ?? '',
      },
    };
  }
  return await lirePrincipal(d);
}

/** Runs once; the dependencies are those of the first render. */
export function useDemarrage(dependances: DependancesDemarrage): Demarrage {
  const [demarrage, setDemarrage] = useState<Demarrage>({ etat: 'chargement' });
  const [premieres] = useState(dependances);
  useEffect(() => {
    let annule = false;
    void demarrer(premieres)
      .catch((erreur: unknown): Demarrage => ({
        etat: 'erreur',
        message: `Ouverture des données impossible : ${erreur instanceof Error ? erreur.message : String(erreur)}`,
      }))
      .then((d) => {
        if (!annule) setDemarrage(d);
      });
    return () => {
      annule = true;
    };
  }, [premieres]);
  return demarrage;
}
