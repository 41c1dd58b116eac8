// The look of the shell: the theme and the field display of the signed-in
// account, and the phone-like screen class that both depend on.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { ContexteApparence, ReglagesAffichageFormulaire, Theme } from '../../types';
import { surveillerClavier } from './clavier';
import {
  appliquerReglagesAffichage,
  appliquerTheme,
  basculer,
  estEcranTelephone,
  lireReglagesAffichage,
  lireTheme,
} from './theme';

const CLASSE_TELEPHONE = 'kalvor-apk-phone';

/**
 * `sessionId`: whose look is read and stored; `verrouille` re-applies the
 * theme when the lock changes (the PIN screen follows the account's theme).
 */
export function useApparence(sessionId: string | null, verrouille: boolean): ContexteApparence {
  const [telephone, setTelephone] = useState(() => estEcranTelephone());
  const [theme, setTheme] = useState<Theme>(() => lireTheme(null));
  // The settings carry the account and screen class they were read for: in
  // the render where the account or the class changes, the old values are
  // still there, and writing them would overwrite the account's own.
  const [lus, setLus] = useState<{
    valeur: ReglagesAffichageFormulaire;
    compte: string | null;
    telephone: boolean;
  }>(() => ({ valeur: lireReglagesAffichage(null, telephone), compte: null, telephone }));
  const reglages = lus.valeur;

  useEffect(() => {
    setTheme(lireTheme(sessionId));
    const tel = estEcranTelephone();
    setLus({ valeur: lireReglagesAffichage(sessionId, tel), compte: sessionId, telephone: tel });
  }, [sessionId]);

  useEffect(() => {
    appliquerTheme(theme, sessionId);
  }, [theme, sessionId, verrouille]);

  // Applied again whenever the account or the screen class changes; the
  // stored "chosen by the user" flag is kept as it is.
  useEffect(() => {
    if (lus.compte !== sessionId || lus.telephone !== telephone) return;
    appliquerReglagesAffichage(lus.valeur, sessionId, telephone);
  }, [lus, sessionId, telephone]);

  useEffect(() => {
    const evaluer = (): void => setTelephone(estEcranTelephone());
    window.addEventListener('resize', evaluer);
    window.addEventListener('orientationchange', evaluer);
    return () => {
      window.removeEventListener('resize', evaluer);
      window.removeEventListener('orientationchange', evaluer);
    };
  }, []);

  // A change of screen class re-reads the settings (a new session already does).
  const premierRendu = useRef(true);
  useEffect(() => {
    document.documentElement.classList.toggle(CLASSE_TELEPHONE, telephone);
    if (premierRendu.current) {
      premierRendu.current = false;
      return;
    }
    setLus({ valeur: lireReglagesAffichage(sessionId, telephone), compte: sessionId, telephone });
  }, [telephone, sessionId]);

  useEffect(() => surveillerClavier(), []);

  const actions = useMemo(
    () => ({
      basculerTheme: () => setTheme((t) => basculer(t)),
      // The settings sliders say `personnalise`: stored at once with that
      // flag, so a phone keeps the user's own choice.
      appliquerReglagesAffichage: (r: ReglagesAffichageFormulaire, personnalise?: boolean) => {
        appliquerReglagesAffichage(r, sessionId, telephone, personnalise);
        setLus((e) => ({ ...e, valeur: { ...r } }));
      },
    }),
    [sessionId, telephone],
  );
  return useMemo(
    () => ({ ...actions, theme, estTelephone: telephone, reglagesAffichage: reglages }),
    [actions, theme, telephone, reglages],
  );
}
