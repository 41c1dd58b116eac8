// The principal device's session: its accounts, who is signed in, the lock,
// the club's identity and the record counts, and what keeps them current
// (the store watch, the team sharing cycle, the inactivity watch).
import { useCallback, useEffect, useReducer, useState } from 'react';
import { flushSync } from 'react-dom';
import {
  compterFiches,
  lireComptes,
  lireStructure,
  surveillerTables,
  TABLES_MODULES,
  type Compte,
} from '../../core';
import {
  CLE_SESSION_UID,
  demanderStockagePersistant,
  ecrireSession,
  retirerSession,
} from '../../bridge';
import {
  creerProprietaire,
  DELAI_INACTIVITE_PRINCIPAL_MS,
  MOTIF_VERROU_ARRIERE_PLAN,
  MOTIF_VERROU_INACTIVITE,
  surveillanceInactivite,
} from '../../security';
import { partagePrincipal } from '../../sharing';
import {
  GardienCopieClub,
  relierRefusMutations,
  type FileConflits,
  type OffreCopieClub,
} from '../../backup';
import { fusionnerStructure, type Structure } from '../../types';
import type { LectureDemarrage } from '../demarrage/use-demarrage';

/** Store changes within this delay are counted once (a sharing cycle applies many). */
const DELAI_RECOMPTE_MS = 300;

export interface EtatSessionLocale {
  comptes: Compte[];
  /** The account signed in, or the one the PIN screen offers while locked. */
  session: Compte | null;
  verrouille: boolean;
  motif: string;
  structure: Structure;
  offreCopie: OffreCopieClub | null;
  /** The wizard stays on screen until the recovery code has been seen. */
  creationEnCours: boolean;
  oubliPin: boolean;
}

type ActionSession =
  | { type: 'ouvrir'; compte: Compte }
  | { type: 'verrouiller'; motif: string }
  | { type: 'comptes'; comptes: Compte[] }
  | { type: 'restaure'; comptes: Compte[]; structure: Structure; motif: string }
  | { type: 'structure'; structure: Structure }
  | { type: 'creation'; enCours: boolean }
  | { type: 'oubliPin'; actif: boolean }
  | { type: 'ignorerOffre' };

const LECTURE_VIDE: LectureDemarrage = {
  comptes: [],
  decision: { etat: 'creation' },
  structure: fusionnerStructure(null),
  offre: null,
  comptages: {},
  rappelMaj: false,
};

export function etatInitial(l: LectureDemarrage): EtatSessionLocale {
  const d = l.decision;
  return {
    comptes: l.comptes,
    session: d.etat === 'creation' ? null : d.compte,
    verrouille: d.etat === 'verrouille',
    motif: d.etat === 'verrouille' ? d.motif : '',
    structure: l.structure,
    offreCopie: l.offre,
    creationEnCours: false,
    oubliPin: false,
  };
}

function reduire(etat: EtatSessionLocale, a: ActionSession): EtatSessionLocale {
  switch (a.type) {
    case 'ouvrir': {
      // The account as just read or reset replaces the listed one.
      const present = etat.comptes.some((c) => c.id === a.compte.id);
      const comptes = present
        ? etat.comptes.map((c) => (c.id === a.compte.id ? a.compte : c))
        : [...etat.comptes, a.compte];
      return {
        ...etat,
        comptes,
        session: a.compte,
        verrouille: false,
        motif: '',
        creationEnCours: false,
        oubliPin: false,
      };
    }
    case 'verrouiller':
      return { ...etat, motif: a.motif, verrouille: true };
    case 'comptes':
      return { ...etat, comptes: a.comptes };
    case 'restaure':
      return {
        ...etat,
        structure: a.structure,
        offreCopie: null,
        comptes: a.comptes,
        session: a.comptes[0] ?? null,
        motif: a.motif,
        verrouille: true,
      };
    case 'structure':
      return { ...etat, structure: a.structure };
    case 'creation':
      return { ...etat, creationEnCours: a.enCours };
    case 'oubliPin':
      return { ...etat, oubliPin: a.actif };
    case 'ignorerOffre':
      return { ...etat, offreCopie: null };
  }
}

export interface SessionLocale {
  etat: EtatSessionLocale;
  ouvrir(compte: Compte): void;
  verrouiller(motif: string): void;
  creerCompte(
    identifiant: string,
    pin: string,
    initiale: Structure,
  ): Promise<{ codeSecours: string; demarrer(): void }>;
  clubRestaure(message: string): Promise<void>;
  definirStructure(structure: Structure): void;
  oubliPin(actif: boolean): void;
  ignorerOffre(): void;
}

function memesComptes(a: Record<string, number>, b: Record<string, number>): boolean {
  const cles = Object.keys(a);
  return cles.length === Object.keys(b).length && cles.every((c) => a[c] === b[c]);
}

/** The record counts per module that home shows, and the recount every change asks for. */
export function useComptages(initiaux: Record<string, number>): {
  comptages: Record<string, number>;
  recompter(): void;
} {
  const [comptages, setComptages] = useState(initiaux);
  const recompter = useCallback(() => {
    void compterFiches()
      // Unchanged counts keep their object: the screens that read the session stay as they are.
      .then((lus) => setComptages((avant) => (memesComptes(avant, lus) ? avant : lus)))
      // Counts are a convenience; a failed read keeps the last ones.
      .catch(() => undefined);
  }, []);
  return { comptages, recompter };
}

/**
 * `lecture`: what start-up read on the principal device; null on a
 * collaborator device, which keeps none of this. `surOuverture` and
 * `surVerrouillage` let the shell move to home or close what is open.
 */
export function useSessionLocale(p: {
  lecture: LectureDemarrage | null;
  fileConflits: FileConflits;
  recompter(): void;
  surOuverture(): void;
  surVerrouillage(): void;
}): SessionLocale {
  const { lecture, fileConflits, recompter, surOuverture, surVerrouillage } = p;
  const actif = lecture !== null;
  const [etat, envoyer] = useReducer(reduire, lecture, (l) =>
    l ? etatInitial(l) : etatInitial(LECTURE_VIDE),
  );
  const relireComptes = useCallback(() => {
    void lireComptes()
      .then((comptes) => envoyer({ type: 'comptes', comptes }))
      .catch(() => undefined);
  }, []);

  const verrouiller = useCallback(
    (motif: string) => {
      retirerSession(CLE_SESSION_UID);
      envoyer({ type: 'verrouiller', motif });
      surVerrouillage();
      // Accounts may have changed since start (collaborators added or revoked).
      relireComptes();
    },
    [surVerrouillage, relireComptes],
  );

  const ouvrir = useCallback(
    (compte: Compte) => {
      ecrireSession(CLE_SESSION_UID, compte.id);
      // Drawn at once, home's own effects (its reads) included, rather than
      // in a scheduled pass that may wait for the next frame.
      flushSync(() => {
        envoyer({ type: 'ouvrir', compte });
        surOuverture();
      });
    },
    [surOuverture],
  );

  const creerCompte = useCallback(
    async (identifiant: string, pin: string, initiale: Structure) => {
      // The wizard stays on screen until the recovery code has been seen,
      // though the store watch already reads the new account.
      envoyer({ type: 'creation', enCours: true });
      try {
        const { compte, codeSecours } = await creerProprietaire(identifiant, pin, initiale);
        envoyer({ type: 'structure', structure: fusionnerStructure(initiale) });
        return { codeSecours, demarrer: () => ouvrir(compte) };
      } catch (erreur) {
        envoyer({ type: 'creation', enCours: false });
        throw erreur;
      }
    },
    [ouvrir],
  );

  const clubRestaure = useCallback(async (message: string) => {
    const [comptes, structure] = await Promise.all([lireComptes(), lireStructure()]);
    envoyer({ type: 'restaure', comptes, structure, motif: message });
  }, []);

  // The browser may evict a site's storage when space runs short; the
  // answer is shown in the settings.
  useEffect(() => {
    if (actif) void demanderStockagePersistant();
  }, [actif]);

  // The host's copy of the club follows the store once a club exists here.
  const clubPresent = actif && etat.comptes.length > 0;
  useEffect(() => {
    if (!clubPresent) return;
    return new GardienCopieClub().demarrer();
  }, [clubPresent]);

  // Collaborators' changes applied by the sharing cycle: counts and accounts follow.
  useEffect(() => {
    if (!actif) return;
    return partagePrincipal()?.ecouter((e) => {
      if (e.type !== 'donnees') return;
      if (e.fiches > 0) recompter();
      if (e.comptes > 0) relireComptes();
    });
  }, [actif, recompter, relireComptes]);

  // The store is the one source on the owner's device: the phones' changes
  // it sets aside reach the conflict dialog, and the counts and accounts
  // follow every committed change, whoever made it.
  useEffect(() => {
    if (!actif) return;
    const arretRefus = relierRefusMutations(fileConflits);
    let prevu: ReturnType<typeof setTimeout> | null = null;
    const arretTables = surveillerTables([...TABLES_MODULES, 'comptes'], (tables) => {
      if (tables.has('comptes')) relireComptes();
      if ([...tables.keys()].some((t) => t !== 'comptes')) {
        prevu ??= setTimeout(() => {
          prevu = null;
          recompter();
        }, DELAI_RECOMPTE_MS);
      }
    });
    return () => {
      arretRefus();
      arretTables();
      if (prevu) clearTimeout(prevu);
    };
  }, [actif, fileConflits, recompter, relireComptes]);

  const sessionId = etat.session?.id ?? null;
  const ouverte = actif && sessionId !== null && !etat.verrouille;
  useEffect(() => {
    if (!ouverte) return;
    return surveillanceInactivite({
      limiteMs: DELAI_INACTIVITE_PRINCIPAL_MS,
      surExpiration: (cause) =>
        verrouiller(cause === 'inactivite' ? MOTIF_VERROU_INACTIVITE : MOTIF_VERROU_ARRIERE_PLAN),
    });
  }, [ouverte, verrouiller]);

  const definirStructure = useCallback(
    (s: Structure) => envoyer({ type: 'structure', structure: fusionnerStructure(s) }),
    [],
  );
  const oubliPin = useCallback((a: boolean) => envoyer({ type: 'oubliPin', actif: a }), []);
  const ignorerOffre = useCallback(() => envoyer({ type: 'ignorerOffre' }), []);

  return {
    etat,
    ouvrir,
    verrouiller,
    creerCompte,
    clubRestaure,
    definirStructure,
    oubliPin,
    ignorerOffre,
  };
}
