// The module screen's sub-view and its message line, held together because
// a message belongs to the sub-view that shows it: when the user moves on
// (a new blank form, a record sheet, back to the list) the message goes. A
// message posted together with a move is the new sub-view's own ("created"
// over the list a save returns to).
import { useCallback, useReducer } from 'react';

export type SousVue = 'liste' | 'formulaire' | 'fiche';

export interface EtatEcranModule {
  sousVue: SousVue;
  message: string;
}

export type ActionEcranModule =
  { type: 'vue'; sousVue: SousVue } | { type: 'message'; message: string };

export const ETAT_INITIAL_ECRAN: EtatEcranModule = { sousVue: 'liste', message: '' };

export function reduireEcranModule(
  etat: EtatEcranModule,
  action: ActionEcranModule,
): EtatEcranModule {
  if (action.type === 'vue') {
    return action.sousVue === etat.sousVue ? etat : { sousVue: action.sousVue, message: '' };
  }
  return action.message === etat.message ? etat : { ...etat, message: action.message };
}

export function useEcranModule() {
  const [etat, envoyer] = useReducer(reduireEcranModule, ETAT_INITIAL_ECRAN);
  const setSousVue = useCallback((sousVue: SousVue) => envoyer({ type: 'vue', sousVue }), []);
  const afficherMessage = useCallback(
    (message: string) => envoyer({ type: 'message', message }),
    [],
  );
  return { ...etat, setSousVue, afficherMessage };
}
