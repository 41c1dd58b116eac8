// Back from outside the page's buttons: the browser's history, the phone's
// Back key, and Escape for what the shell itself opened.
import { useEffect } from 'react';
import { ecouterBoutonRetourMobile } from '../../bridge';
import type { PileFermeture } from '../../composants';
import type { ActionNavigation } from './reducteur';

const ETAT_GARDE = { kalvorGuard: 1 };

/**
 * The history guard is laid once, on every page the application serves,
 * the phone's join page included: a tab opened on an invitation link has
 * nothing of ours behind it, so a Back that reached the entry before would
 * leave the application. While the page loads, Back only lays it again.
 */
export function useGardeHistorique(enChargement: boolean): void {
  useEffect(() => {
    window.history.replaceState(ETAT_GARDE, '');
    window.history.pushState(ETAT_GARDE, '');
  }, []);
  useEffect(() => {
    if (!enChargement) return;
    const surHistorique = (): void => window.history.pushState(ETAT_GARDE, '');
    window.addEventListener('popstate', surHistorique);
    return () => window.removeEventListener('popstate', surHistorique);
  }, [enChargement]);
}

export function useRetourSysteme(p: {
  /** The full shell is on screen: Back walks its history. */
  coquilleVisible: boolean;
  retour(): void;
  pileFermeture: PileFermeture;
  tiroirOuvert: boolean;
  saisieEnAttente: boolean;
  envoyer(action: ActionNavigation): void;
}): void {
  const { coquilleVisible, retour, pileFermeture, tiroirOuvert, saisieEnAttente, envoyer } = p;

  // Before the shell shows (join, sign-in, PIN), Back only closes what is
  // open on those screens.
  useEffect(() => {
    const surRetour = (): void => {
      if (coquilleVisible) retour();
      else pileFermeture.fermerDessus();
    };
    const surHistorique = (): void => {
      surRetour();
      window.history.pushState(ETAT_GARDE, '');
    };
    window.addEventListener('popstate', surHistorique);
    const arreterMobile = ecouterBoutonRetourMobile(surRetour);
    return () => {
      window.removeEventListener('popstate', surHistorique);
      arreterMobile?.();
    };
  }, [coquilleVisible, retour, pileFermeture]);

  // Escape closes what the shell itself opened: the unsaved-changes dialog keeps the form.
  useEffect(() => {
    if (!tiroirOuvert && !saisieEnAttente) return;
    const surTouche = (e: KeyboardEvent): void => {
      if (e.key !== 'Escape') return;
      envoyer({ type: saisieEnAttente ? 'resterSurSaisie' : 'fermerTiroirs' });
    };
    window.addEventListener('keydown', surTouche);
    return () => window.removeEventListener('keydown', surTouche);
  }, [tiroirOuvert, saisieEnAttente, envoyer]);
}
