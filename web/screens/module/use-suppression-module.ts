// Deleting records from the module screen: the right check, the confirmation
// dialog's state, and what the screen forgets once the records are gone.
import { refusRole, type DroitsEcriture } from '../../security';
import { useState } from 'react';
import type { DefinitionModule } from '../../core';
import { supprimerDansSource, type SourceFiches } from './source';

interface Suppression {
  ids: string[];
  sujet: string;
}

export interface ParametresSuppression {
  module: DefinitionModule;
  source: SourceFiches;
  utilisateur: string;
  permissions: DroitsEcriture;
  afficherMessage: (message: string) => void;
  /** Runs once the records are deleted, before the list is read again. */
  apresSuppression: (ids: ReadonlySet<string>) => void;
  recharger: () => Promise<void>;
  signalerDonneesModifiees: () => void;
}

export function useSuppressionModule({
  module,
  source,
  utilisateur,
  permissions,
  afficherMessage,
  apresSuppression,
  recharger,
  signalerDonneesModifiees,
}: ParametresSuppression) {
  const [suppression, setSuppression] = useState<Suppression | null>(null);
  const [enCours, setEnCours] = useState(false);

  const demanderSuppression = (ids: string[], sujet: string) => {
    const refus = refusRole(permissions, 'suppression');
    if (refus) {
      afficherMessage(refus);
      return;
    }
    setSuppression({ ids, sujet });
  };

  const confirmerSuppression = async () => {
    if (!suppression) return;
    setEnCours(true);
    const reponse = await supprimerDansSource(source, module, suppression.ids, utilisateur);
    setEnCours(false);
    if (!reponse.ok) {
      setSuppression(null);
      afficherMessage(reponse.message || "Suppression refusée par l'appareil maître.");
      return;
    }
    setSuppression(null);
    apresSuppression(new Set(suppression.ids));
    await recharger();
    signalerDonneesModifiees();
    afficherMessage(`${suppression.ids.length} élément(s) supprimé(s) définitivement.`);
  };

  return {
    suppression,
    enCours,
    demanderSuppression,
    confirmerSuppression,
    annulerSuppression: () => setSuppression(null),
  };
}
