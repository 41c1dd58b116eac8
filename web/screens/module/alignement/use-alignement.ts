// React access to a module's alignment state, plus the per-cell styles the
// list table applies.
import { useSyncExternalStore, type CSSProperties } from 'react';
import { MARGES_CSS, resoudreAlignement } from '../../../documents';
import { etatAlignement, type EtatAlignement, type InstantaneAlignement } from './etat-alignement';

export interface AlignementModule extends InstantaneAlignement {
  etat: EtatAlignement;
  /** Inline style of a list cell (or heading, with the heading row id). */
  styleCellule(idLigne: string, cleChamp: string, type: string | undefined): CSSProperties;
  estCible(idLigne: string, cleChamp: string): boolean;
}

export function useAlignementModule(moduleId: string): AlignementModule {
  const etat = etatAlignement(moduleId);
  const instantane = useSyncExternalStore(etat.abonner, etat.lire, etat.lire);
  return {
    ...instantane,
    etat,
    styleCellule(idLigne, cleChamp, type) {
      const a = resoudreAlignement(instantane.miseEnPage, idLigne, cleChamp, type);
      return { textAlign: a.h, verticalAlign: a.v, padding: MARGES_CSS[a.pad] };
    },
    estCible(idLigne, cleChamp) {
      const c = instantane.cible;
      return instantane.actif && c !== null && c.idLigne === idLigne && c.cleChamp === cleChamp;
    },
  };
}
