// The team screen's view of the page's one principal sharing instance: its
// running state, sessions and LAN address, followed as they change.
import { useEffect, useState } from 'react';
import type { EtatServeurWifi } from '../../bridge';
import { partagePrincipal } from '../../sharing';

/** Follows the principal sharing instance's state (running, sessions). */
export function useEtatPartage(): EtatServeurWifi | null {
  const [etat, setEtat] = useState<EtatServeurWifi | null>(() => partagePrincipal()?.etat ?? null);
  useEffect(() => {
    const partage = partagePrincipal();
    if (!partage) return;
    setEtat(partage.etat);
    return partage.ecouter((e) => {
      if (e.type === 'etat') setEtat(e.etat);
    });
  }, []);
  return etat;
}
