// A collaborator device: the page served by the LAN server signs in to the
// principal device and works on its shared tables; it never opens the
// club's records locally.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { catalogueModules } from '../../core';
import {
  ecrireLocal,
  ecrireSession,
  lireLocal,
  lireSession,
  retirerLocal,
  retirerSession,
} from '../../bridge';
import { DELAI_INACTIVITE_COLLABORATEUR_MS, surveillanceInactivite } from '../../security';
import { ClientCollaborateur, type CauseDeconnexion, type EtatCollaborateur } from '../../sharing';
import { FileConflits } from '../../backup';
import type { SourceFiches } from '../../screens/module';
import { fusionnerStructure, type SessionCompte, type Structure } from '../../types';

/** A collaborator device as found at start: its client and what the join screen shows. */
export interface AppareilCollaborateur {
  client: ClientCollaborateur;
  invite: string;
  structureNom: string;
}

export function creerClientCollaborateur(fileConflits: FileConflits): ClientCollaborateur {
  return new ClientCollaborateur({
    stockageLocal: { lire: lireLocal, ecrire: ecrireLocal, retirer: retirerLocal },
    stockageSession: { lire: lireSession, ecrire: ecrireSession, retirer: retirerSession },
    structureAvecDefauts: (recue) => fusionnerStructure(recue),
    ajouterConflits: (conflits) => fileConflits.ajouter(conflits),
  });
}

/** Record counts per module id from the shared tables' counts per table. */
function comptesParModule(comptages: Record<string, number>): Record<string, number> {
  return Object.fromEntries(catalogueModules.map((m) => [m.id, comptages[m.table] ?? 0]));
}

export interface Collaborateur {
  etat: EtatCollaborateur | null;
  /** Signed in to the principal device: the shell shows. */
  connecte: boolean;
  session: SessionCompte | null;
  structure: Structure;
  comptes: Record<string, number>;
  /** Where home and the module views read and write. */
  source: SourceFiches | undefined;
  deconnecter(cause: CauseDeconnexion): void;
}

export function useAppareilCollaborateur(
  appareil: AppareilCollaborateur | null,
  fileConflits: FileConflits,
): Collaborateur {
  const client = appareil?.client ?? null;
  const [recu, setRecu] = useState<EtatCollaborateur | null>(null);
  useEffect(() => {
    if (!client) return;
    setRecu(client.etat);
    return client.ecouter(setRecu);
  }, [client]);
  // Until the first report, the client's state as found at start.
  const etat = client ? (recu ?? client.etat) : null;

  const connecte = !!client && !!etat?.token && !!etat.compte;
  useEffect(() => {
    if (!client || !connecte) return;
    client.demarrerMinuterie();
    return () => client.arreterMinuterie();
  }, [client, connecte]);

  const deconnecter = useCallback(
    (cause: CauseDeconnexion) => {
      fileConflits.reporter();
      void client?.deconnecter(cause);
    },
    [client, fileConflits],
  );

  useEffect(() => {
    if (!connecte) return;
    return surveillanceInactivite({
      limiteMs: DELAI_INACTIVITE_COLLABORATEUR_MS,
      surExpiration: (cause) => deconnecter(cause === 'inactivite' ? 'inactivite' : 'arriere-plan'),
    });
  }, [connecte, deconnecter]);

  // The module views reload their list whenever the shared tables change:
  // a new source object per received table set does that.
  const tables = etat?.tables;
  const source = useMemo<SourceFiches | undefined>(
    () => (client && tables ? client.source() : undefined),
    [client, tables],
  );

  const compte = etat?.compte ?? null;
  const session = useMemo<SessionCompte | null>(() => {
    if (!compte) return null;
    return {
      ...compte,
      id: String(compte.id ?? ''),
      identifiant: String(compte.identifiant ?? ''),
      nom_complet: String(compte.nom_complet ?? ''),
      role: String(compte.role ?? ''),
    };
  }, [compte]);
  const structureRecue = etat?.structure;
  const structure = useMemo(() => fusionnerStructure(structureRecue), [structureRecue]);
  const comptages = etat?.comptages;
  const comptes = useMemo(() => comptesParModule(comptages ?? {}), [comptages]);

  return { etat, connecte, session, structure, comptes, source, deconnecter };
}
