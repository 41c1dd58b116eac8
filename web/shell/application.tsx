// The top-level component: start-up, the choice of the first screen, the
// back stack and every navigation path, the lock and the look settings.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  catalogueModules,
  compterFiches,
  lireComptes,
  lireInvitations,
  lireStructure,
  surveillerTables,
  TABLES_MODULES,
  type Compte,
} from '../core';
import {
  demanderStockagePersistant,
  ecouterBoutonRetourMobile,
  surveillerFermetureHote,
  hotePresent,
  lireEtatServeurWifi,
  type EtatServeurWifi,
  CLE_SESSION_UID,
  ecrireLocal,
  ecrireSession,
  lireLocal,
  lireSession,
  retirerLocal,
  retirerSession,
} from '../bridge';
import { BandeauCollaborateur } from './coquille/bandeau-collaborateur';
import { prechargerIconesCoquille } from './coquille/prechargement-icones';
import {
  creerProprietaire,
  decisionDemarrage,
  DELAI_INACTIVITE_COLLABORATEUR_MS,
  DELAI_INACTIVITE_PRINCIPAL_MS,
  MOTIF_VERROU_ARRIERE_PLAN,
  MOTIF_VERROU_INACTIVITE,
  MOTIF_VERROU_MANUEL,
  permissionsRole,
  surveillanceInactivite,
} from '../security';
import {
  CLE_TOKEN_COLLABORATEUR,
  ClientCollaborateur,
  configurerPartage,
  detecterModeCollaborateur,
  oublierPartage,
  partagePrincipal,
  type CauseDeconnexion,
  type EtatCollaborateur,
} from '../sharing';
import {
  chercherCopieClub,
  FileConflits,
  GardienCopieClub,
  relierRefusMutations,
  type OffreCopieClub,
} from '../backup';
import { EcranCopieClub } from '../screens/copie-club';
import { AvisHoteFerme } from './coquille/avis-hote-ferme';
import { AssistantProprietaire } from '../screens/assistant';
import { ModaleConflitsSync } from '../screens/conflits';
import { EcranRejoindre } from '../screens/rejoindre';
import type { SourceFiches } from '../screens/module';
import { EcranPin, EcranSecoursPin } from '../screens/connexion';
import {
  APPLICATION,
  fusionnerStructure,
  STRUCTURE_DEFAUT,
  type ContexteApplication,
  type GardeModifications,
  type IdEcran,
  type ParametresNavigation,
  type SessionCompte,
  type Structure,
  type ConflitSync,
} from '../types';
import {
  BarreBas,
  BarreContextuelle,
  BarreLaterale,
  DialogueProtection,
  TiroirModules,
  TiroirPlus,
} from './coquille/navigation';
import { Entete, EntetePreCoquille } from './coquille/entete';
import { ContexteApp, creerPileFermeture, FournisseurFermeture } from '../composants';

import { BanniereFormation } from './coquille/banniere-formation';
import { EcranCourant } from './ecrans';
import { depiler, empiler, entreePour, type EntreeNavigation } from './navigation/pile';
import { ecranAutorise, ligneEcran } from './navigation/table-ecrans';
import { rappelMajDu } from '../mises-a-jour';
import {
  appliquerReglagesAffichage,
  appliquerTheme,
  basculer,
  estEcranTelephone,
  lireReglagesAffichage,
  lireTheme,
  surveillerClavier,
  type ReglagesAffichageFormulaire,
  type Theme,
} from './theme';

const CLASSE_TELEPHONE = 'kalvor-apk-phone';
/** Store changes within this delay are counted once (a sharing cycle applies many). */
const DELAI_RECOMPTE_MS = 300;

/** A collaborator device as found at start: its client and what the join screen shows. */
interface AppareilCollaborateur {
  client: ClientCollaborateur;
  invite: string;
  structureNom: string;
}

function creerClientCollaborateur(fileConflits: FileConflits): ClientCollaborateur {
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
function hautDePage(): void {
  try {
    window.scrollTo({ top: 0, left: 0, behavior: 'instant' as ScrollBehavior });
  } catch {
    window.scrollTo(0, 0);
  }
}

export function Application() {
  const [pret, setPret] = useState(false);
  const [erreurDemarrage, setErreurDemarrage] = useState('');
  const [comptesListe, setComptesListe] = useState<Compte[]>([]);
  const [session, setSession] = useState<Compte | null>(null);
  const [verrouille, setVerrouille] = useState(false);
  const [motif, setMotif] = useState('');
  const [structure, setStructure] = useState<Structure>(() => fusionnerStructure(null));
  const [oubliPin, setOubliPin] = useState(false);
  const [creationEnCours, setCreationEnCours] = useState(false);
  const [ecran, setEcran] = useState<IdEcran>('accueil');
  const [moduleId, setModuleId] = useState(catalogueModules[0].id);
  const [sousVue, setSousVue] = useState('liste');
  // Opening a module always shows its list, even when it is the module on screen.
  const [ouvertures, setOuvertures] = useState(0);
  const [pile, setPile] = useState<EntreeNavigation[]>([]);
  const [pileFermeture] = useState(creerPileFermeture);
  const [enAttente, setEnAttente] = useState<(() => void) | null>(null);
  const [tiroirModules, setTiroirModules] = useState(false);
  const [tiroirPlus, setTiroirPlus] = useState(false);
  const [barreRepliee, setBarreRepliee] = useState(false);
  const [telephone, setTelephone] = useState(() => estEcranTelephone());
  const [theme, setTheme] = useState<Theme>(() => lireTheme(null));
  // The settings carry the account and screen class they were read for: in
  // the render where the account or the class changes, the old values are
  // still there, and writing them would overwrite the account's own.
  const [etatReglages, setEtatReglages] = useState<{
    valeur: ReglagesAffichageFormulaire;
    compte: string | null;
    telephone: boolean;
  }>(() => ({ valeur: lireReglagesAffichage(null, telephone), compte: null, telephone }));
  const reglages = etatReglages.valeur;
  const [comptes, setComptes] = useState<Record<string, number>>({});
  const [rappelMaj, setRappelMaj] = useState(false);
  // Training mode lives for this run only: a restart always comes back to real data.
  const [modeFormation, setModeFormation] = useState(false);
  const [, setInvitations] = useState<unknown[]>([]);
  const [, setEtatWifi] = useState<EtatServeurWifi | null>(null);
  const [appareil, setAppareil] = useState<AppareilCollaborateur | null>(null);
  const [etatCollab, setEtatCollab] = useState<EtatCollaborateur | null>(null);
  const [fileConflits] = useState(() => new FileConflits());
  const [conflits, setConflits] = useState<readonly ConflitSync[]>([]);
  const [messageEquipe, setMessageEquipe] = useState('');
  const [offreCopie, setOffreCopie] = useState<OffreCopieClub | null>(null);
  const [hoteFerme, setHoteFerme] = useState(false);
  const garde = useRef<GardeModifications | null>(null);
  const utilisateurCourant = useRef('proprietaire');
  const personnalisation = useRef<boolean | undefined>(undefined);
  const sessionId = session?.id ?? null;
  utilisateurCourant.current = session?.identifiant || 'proprietaire';

  const recompter = useCallback(async () => {
    try {
      setComptes(await compterFiches());
    } catch {
      // Counts are a convenience; a failed read keeps the last ones.
    }
  }, []);

  // --- start-up ---------------------------------------------------------------
  useEffect(() => {
    let annule = false;
    void (async () => {
      try {
        // First question: is this page a collaborator device? Such a page
        // never opens the club's records locally; it signs in to the
        // principal device instead.
        const detection = await detecterModeCollaborateur();
        if (detection.collaborateur) {
          const client = creerClientCollaborateur(fileConflits);
          await client.reprendreSession();
          if (annule) return;
          setAppareil({
            client,
            invite: detection.invite,
            structureNom: detection.info?.structure_nom ?? '',
          });
          setEtatCollab(client.etat);
          setPret(true);
          return;
        }
        // Independent reads: run together so the first screen waits for the slowest only.
        const [lus, identite, invitations, etatWifi] = await Promise.all([
          lireComptes(),
          lireStructure(),
          lireInvitations(),
          hotePresent() ? lireEtatServeurWifi() : Promise.resolve(null),
        ]);
        const decision = decisionDemarrage(lus, lireSession(CLE_SESSION_UID));
        // An empty store (a new browser, cleared data, another port) while
        // the host keeps the club: the owner is offered it back.
        const offre = lus.length === 0 ? await chercherCopieClub().catch(() => null) : null;
        // Counting scans every record; the PIN and creation screens show no count,
        // and unlocking recounts, so only an open session waits for it.
        const compte = decision.etat === 'ouvert' ? await compterFiches() : {};
        if (annule) return;
        setComptesListe(lus);
        setOffreCopie(offre);
        if (decision.etat === 'ouvert') {
          setSession(decision.compte);
        } else if (decision.etat === 'verrouille') {
          setSession(decision.compte);
          setMotif(decision.motif);
          setVerrouille(true);
        }
        setStructure(identite);
        setInvitations(invitations);
        setEtatWifi(etatWifi);
        if (hotePresent()) {
          // The principal device's sharing: a server still running in the
          // host after a reload is adopted and its cycle resumes.
          const partage = configurerPartage({
            application: {
              nom: APPLICATION.nom,
              version: APPLICATION.version,
              identifiantPaquet: APPLICATION.identifiantPaquet,
            },
            structureAvecDefauts: (stockee) => fusionnerStructure(stockee),
            utilisateurCourant: () => utilisateurCourant.current,
          });
          await partage.adopterAuDemarrage();
        }
        setComptes(compte);
        setRappelMaj(rappelMajDu());
        setPret(true);
      } catch (erreur) {
        if (!annule) {
          setErreurDemarrage(erreur instanceof Error ? erreur.message : String(erreur));
        }
      }
    })();
    return () => {
      annule = true;
    };
  }, [fileConflits]);

  useEffect(() => () => oublierPartage(), []);

  useEffect(() => surveillerFermetureHote(setHoteFerme), []);

  // The browser may evict a site's storage when space runs short; the
  // answer is shown in the settings.
  useEffect(() => {
    if (pret && !appareil) void demanderStockagePersistant();
  }, [pret, appareil]);

  // The host's copy of the club follows the store once a club exists here.
  const clubPresent = pret && !appareil && comptesListe.length > 0;
  useEffect(() => {
    if (!clubPresent) return;
    return new GardienCopieClub().demarrer();
  }, [clubPresent]);

  const clubRestaure = useCallback(async (message: string) => {
    const [lus, identite] = await Promise.all([lireComptes(), lireStructure()]);
    setStructure(identite);
    setOffreCopie(null);
    setComptesListe(lus);
    setSession(lus[0] ?? null);
    setMotif(message);
    setVerrouille(true);
  }, []);

  // Collaborators' changes applied by the sharing cycle: counts and accounts follow.
  useEffect(() => {
    if (!pret) return;
    return partagePrincipal()?.ecouter((e) => {
      if (e.type !== 'donnees') return;
      if (e.fiches > 0) void recompter();
      if (e.comptes > 0) {
        void lireComptes()
          .then(setComptesListe)
          .catch(() => undefined);
      }
    });
  }, [pret, recompter]);

  useEffect(() => fileConflits.ecouter(setConflits), [fileConflits]);

  // On the owner's device the store is the one source: the phones' changes
  // it sets aside reach the conflict dialog, and the counts and accounts
  // follow every committed change, whoever made it.
  useEffect(() => {
    if (!pret || appareil) return;
    const arretRefus = relierRefusMutations(fileConflits);
    let prevu: ReturnType<typeof setTimeout> | null = null;
    const arretTables = surveillerTables([...TABLES_MODULES, 'comptes'], (tables) => {
      if (tables.has('comptes')) {
        void lireComptes()
          .then(setComptesListe)
          .catch(() => undefined);
      }
      if ([...tables.keys()].some((t) => t !== 'comptes')) {
        prevu ??= setTimeout(() => {
          prevu = null;
          void recompter();
        }, DELAI_RECOMPTE_MS);
      }
    });
    return () => {
      arretRefus();
      arretTables();
      if (prevu) clearTimeout(prevu);
    };
  }, [pret, appareil, fileConflits, recompter]);
  // A team message belongs to the team screen: moving to another screen
  // clears it, so coming back never shows an old result as a new one.
  useEffect(() => setMessageEquipe(''), [ecran]);

  // --- collaborator device ---------------------------------------------------
  const client = appareil?.client ?? null;
  useEffect(() => {
    if (!client) return;
    return client.ecouter(setEtatCollab);
  }, [client]);

  const collabConnecte = !!client && !!etatCollab?.token && !!etatCollab.compte;
  useEffect(() => {
    if (!client || !collabConnecte) return;
    client.demarrerMinuterie();
    return () => client.arreterMinuterie();
  }, [client, collabConnecte]);

  const deconnecterCollab = useCallback(
    (cause: CauseDeconnexion) => {
      fileConflits.reporter();
      void client?.deconnecter(cause);
    },
    [client, fileConflits],
  );

  useEffect(() => {
    if (!collabConnecte) return;
    return surveillanceInactivite({
      limiteMs: DELAI_INACTIVITE_COLLABORATEUR_MS,
      surExpiration: (cause) =>
        deconnecterCollab(cause === 'inactivite' ? 'inactivite' : 'arriere-plan'),
    });
  }, [collabConnecte, deconnecterCollab]);

  // The module views reload their list whenever the shared tables change:
  // a new source object per received table set does that.
  const tablesCollab = etatCollab?.tables;
  const sourceCollab = useMemo<SourceFiches | undefined>(
    () => (client && tablesCollab ? client.source() : undefined),
    [client, tablesCollab],
  );

  // --- look -------------------------------------------------------------------
  useEffect(() => {
    setTheme(lireTheme(sessionId));
    const tel = estEcranTelephone();
    setEtatReglages({
      valeur: lireReglagesAffichage(sessionId, tel),
      compte: sessionId,
      telephone: tel,
    });
  }, [sessionId]);

  useEffect(() => {
    appliquerTheme(theme, sessionId);
  }, [theme, sessionId, verrouille]);

  useEffect(() => {
    if (etatReglages.compte !== sessionId || etatReglages.telephone !== telephone) return;
    appliquerReglagesAffichage(etatReglages.valeur, sessionId, telephone, personnalisation.current);
    personnalisation.current = undefined;
  }, [etatReglages, sessionId, telephone]);

  useEffect(() => {
    const evaluer = (): void => setTelephone(estEcranTelephone());
    window.addEventListener('resize', evaluer);
    window.addEventListener('orientationchange', evaluer);
    return () => {
      window.removeEventListener('resize', evaluer);
      window.removeEventListener('orientationchange', evaluer);
    };
  }, []);

  const premierRendu = useRef(true);
  useEffect(() => {
    document.documentElement.classList.toggle(CLASSE_TELEPHONE, telephone);
    if (premierRendu.current) {
      premierRendu.current = false;
      return;
    }
    setEtatReglages({
      valeur: lireReglagesAffichage(sessionId, telephone),
      compte: sessionId,
      telephone,
    });
    // A change of screen class re-reads the settings (a new session already does).
  }, [telephone, sessionId]);

  useEffect(() => surveillerClavier(), []);

  // --- lock -------------------------------------------------------------------
  const fermerTiroirs = useCallback(() => {
    setTiroirModules(false);
    setTiroirPlus(false);
  }, []);

  const verrouillerAvec = useCallback(
    (raison: string) => {
      retirerSession(CLE_SESSION_UID);
      setMotif(raison);
      setVerrouille(true);
      setEnAttente(null);
      fermerTiroirs();
      // Accounts may have changed since start (collaborators added or revoked).
      void lireComptes()
        .then(setComptesListe)
        .catch(() => undefined);
    },
    [fermerTiroirs],
  );

  // While the PIN screen waits, the icons unlocking will draw are loaded.
  const ecranPin = pret && !appareil && comptesListe.length > 0 && (verrouille || !session);
  useEffect(() => {
    if (!ecranPin) return;
    const minuterie = setTimeout(prechargerIconesCoquille, 0);
    return () => clearTimeout(minuterie);
  }, [ecranPin]);

  useEffect(() => {
    if (!pret || !sessionId || verrouille) return;
    return surveillanceInactivite({
      limiteMs: DELAI_INACTIVITE_PRINCIPAL_MS,
      surExpiration: (cause) =>
        verrouillerAvec(
          cause === 'inactivite' ? MOTIF_VERROU_INACTIVITE : MOTIF_VERROU_ARRIERE_PLAN,
        ),
    });
  }, [pret, sessionId, verrouille, verrouillerAvec]);

  const ouvrirSession = useCallback(
    (compte: Compte) => {
      ecrireSession(CLE_SESSION_UID, compte.id);
      setSession(compte);
      setVerrouille(false);
      setMotif('');
      setPile([]);
      setEcran('accueil');
      hautDePage();
      void recompter();
    },
    [recompter],
  );

  // The session opens once the owner has seen the recovery code.
  const creerCompte = useCallback(
    async (identifiant: string, pin: string, initiale: Structure) => {
      // The wizard stays on screen until the recovery code has been seen,
      // though the store watch already reads the new account.
      setCreationEnCours(true);
      try {
        const { compte, codeSecours } = await creerProprietaire(identifiant, pin, initiale);
        setStructure(fusionnerStructure(initiale));
        return {
          codeSecours,
          demarrer: () => {
            setCreationEnCours(false);
            setComptesListe([compte]);
            ouvrirSession(compte);
          },
        };
      } catch (erreur) {
        setCreationEnCours(false);
        throw erreur;
      }
    },
    [ouvrirSession],
  );

  // --- navigation -------------------------------------------------------------
  const estAppareilCollaborateur = appareil !== null;
  const compteCollab = etatCollab?.compte ?? null;
  const sessionContexte = useMemo<SessionCompte | null>(() => {
    if (!estAppareilCollaborateur) return session;
    if (!compteCollab) return null;
    return {
      ...compteCollab,
      id: String(compteCollab.id ?? ''),
      identifiant: String(compteCollab.identifiant ?? ''),
      nom_complet: String(compteCollab.nom_complet ?? ''),
      role: String(compteCollab.role ?? ''),
    };
  }, [estAppareilCollaborateur, session, compteCollab]);
  const roleCourant = sessionContexte?.role;
  const permissions = useMemo(() => permissionsRole(roleCourant), [roleCourant]);
  const courante = entreePour(ecran, moduleId);

  // A screen with unsaved changes (a module form, the identity in the settings) asks first.
  const gardee = (action: () => void): void => {
    if (garde.current?.() === true) {
      fermerTiroirs();
      setEnAttente(() => action);
      return;
    }
    action();
  };

  const ouvrirModule = (id: string): void =>
    gardee(() => {
      setPile((p) => empiler(p, courante, { ecran: 'module', moduleId: id }));
      garde.current = null;
      setSousVue('liste');
      setOuvertures((n) => n + 1);
      setModuleId(id);
      setEcran('module');
      fermerTiroirs();
      hautDePage();
    });

  const autorise = (cible: IdEcran): boolean =>
    ecranAutorise(cible, permissions, estAppareilCollaborateur);

  const naviguer = (cible: IdEcran, parametres: ParametresNavigation = {}): void => {
    if (cible === 'module') {
      ouvrirModule(parametres.moduleId ?? moduleId);
      return;
    }
    if (!autorise(cible)) return;
    const aller = (): void => {
      const destination = entreePour(cible, moduleId, parametres.sousRubrique);
      if (parametres.reinitialiser || cible === 'accueil') setPile([]);
      else setPile((p) => empiler(p, courante, destination));
      setEcran(cible);
      fermerTiroirs();
      hautDePage();
      if (cible === 'accueil') void recompter();
    };
    // Staying on the same screen leaves its unsaved changes where they are.
    if (cible === ecran) aller();
    else gardee(aller);
  };

  // Back (button, browser history, phone key): the most recent overlay
  // first, then the navigation history.
  const traiterRetourCourant = (): void => {
    if (pileFermeture.fermerDessus()) return;
    const r = depiler(pile, courante);
    if (!r) return;
    gardee(() => {
      setPile(r.nouvellePile);
      if (r.precedent.ecran === 'module' && r.precedent.moduleId) setModuleId(r.precedent.moduleId);
      if (r.precedent.ecran === 'module') setSousVue('liste');
      setEcran(r.precedent.ecran);
      hautDePage();
      if (r.precedent.ecran === 'accueil') void recompter();
    });
  };

  const demarrerEntrainement = (id: string): void =>
    gardee(() => {
      setModeFormation(true);
      // Already on this module: the view reloads as a training view in place.
      if (ecran === 'module' && id === moduleId) {
        garde.current = null;
        setSousVue('liste');
        setOuvertures((n) => n + 1);
        hautDePage();
        return;
      }
      ouvrirModule(id);
    });

  const quitterModeFormation = (): void =>
    gardee(() => {
      setModeFormation(false);
      if (ecran === 'module') {
        garde.current = null;
        setSousVue('liste');
      }
      void recompter();
    });

  // Window listeners call the latest closures through refs, set once.
  const derniers = useRef({
    traiterRetourCourant,
    naviguer,
    ouvrirModule,
    demarrerEntrainement,
    quitterModeFormation,
    estAppareilCollaborateur,
    deconnecterCollab,
  });
  derniers.current = {
    traiterRetourCourant,
    naviguer,
    ouvrirModule,
    demarrerEntrainement,
    quitterModeFormation,
    estAppareilCollaborateur,
    deconnecterCollab,
  };

  const coquilleVisible = estAppareilCollaborateur
    ? pret && collabConnecte
    : pret && !verrouille && comptesListe.length > 0 && session !== null;

  const coquilleVisibleRef = useRef(coquilleVisible);
  coquilleVisibleRef.current = coquilleVisible;

  // The history guard is laid once, on every page the application serves,
  // the phone's join page included: a tab opened on an invitation link has
  // nothing of ours behind it, so a Back that reached the entry before would
  // leave the application. Before the shell shows (join, sign-in, PIN), Back
  // only closes what is open on those screens.
  useEffect(() => {
    const retour = (): void => {
      if (coquilleVisibleRef.current) derniers.current.traiterRetourCourant();
      else pileFermeture.fermerDessus();
    };
    const surHistorique = (): void => {
      retour();
      window.history.pushState({ kalvorGuard: 1 }, '');
    };
    window.history.replaceState({ kalvorGuard: 1 }, '');
    window.history.pushState({ kalvorGuard: 1 }, '');
    window.addEventListener('popstate', surHistorique);
    const arreterMobile = ecouterBoutonRetourMobile(retour);
    return () => {
      window.removeEventListener('popstate', surHistorique);
      arreterMobile?.();
    };
  }, [pileFermeture]);

  // Escape closes what the shell itself opened: the unsaved-changes dialog keeps the form.
  const tiroirOuvert = tiroirModules || tiroirPlus;
  useEffect(() => {
    if (!tiroirOuvert && !enAttente) return;
    const surTouche = (e: KeyboardEvent): void => {
      if (e.key !== 'Escape') return;
      if (enAttente) setEnAttente(null);
      else fermerTiroirs();
    };
    window.addEventListener('keydown', surTouche);
    return () => window.removeEventListener('keydown', surTouche);
  }, [tiroirOuvert, enAttente, fermerTiroirs]);

  // --- context ----------------------------------------------------------------
  const structureCollab = etatCollab?.structure;
  const structureContexte = useMemo(
    () => (estAppareilCollaborateur ? fusionnerStructure(structureCollab) : structure),
    [estAppareilCollaborateur, structureCollab, structure],
  );
  const comptagesCollab = etatCollab?.comptages;
  const comptesContexte = useMemo(
    () => (estAppareilCollaborateur ? comptesParModule(comptagesCollab ?? {}) : comptes),
    [estAppareilCollaborateur, comptagesCollab, comptes],
  );
  const actionsStables = useMemo(
    () => ({
      naviguer: (e: IdEcran, p?: ParametresNavigation) => derniers.current.naviguer(e, p),
      ouvrirModule: (id: string) => derniers.current.ouvrirModule(id),
      retour: () => derniers.current.traiterRetourCourant(),
      definirGardeModifications: (g: GardeModifications | null) => {
        garde.current = g;
      },
      signalerSousVue: (nom: string) => setSousVue(nom),
      // Team sharing sees the change through its watch of the store.
      signalerDonneesModifiees: () => void recompter(),
      definirStructure: (s: Structure) => setStructure(fusionnerStructure(s)),
      basculerTheme: () => setTheme((t) => basculer(t)),
      appliquerReglagesAffichage: (r: ReglagesAffichageFormulaire, personnalise?: boolean) => {
        personnalisation.current = personnalise;
        setEtatReglages((e) => ({ ...e, valeur: { ...r } }));
      },
      verrouiller: () => {
        if (derniers.current.estAppareilCollaborateur) derniers.current.deconnecterCollab('bouton');
        else verrouillerAvec(MOTIF_VERROU_MANUEL);
      },
      signalerVerificationMaj: () => setRappelMaj(false),
      demarrerEntrainement: (id: string) => derniers.current.demarrerEntrainement(id),
      quitterModeFormation: () => derniers.current.quitterModeFormation(),
      ajouterConflits: (liste: readonly ConflitSync[]) => fileConflits.ajouter(liste),
      definirMessageEquipe: (m: string) => setMessageEquipe(m),
    }),
    [recompter, verrouillerAvec, fileConflits],
  );

  const contexte: ContexteApplication = useMemo(
    () => ({
      ...actionsStables,
      session: sessionContexte,
      permissions,
      structure: structureContexte,
      devise: structureContexte.devise || STRUCTURE_DEFAUT.devise,
      estAppareilCollaborateur,
      ecran,
      moduleId,
      comptes: comptesContexte,
      theme,
      estTelephone: telephone,
      reglagesAffichage: reglages,
      rappelMaj,
      modeFormation,
      collaborateurEnLigne: etatCollab?.enLigne ?? true,
      messageEquipe,
    }),
    [
      actionsStables,
      sessionContexte,
      permissions,
      structureContexte,
      estAppareilCollaborateur,
      ecran,
      moduleId,
      comptesContexte,
      theme,
      telephone,
      reglages,
      rappelMaj,
      modeFormation,
      etatCollab?.enLigne,
      messageEquipe,
    ],
  );

  // --- display ----------------------------------------------------------------
  const avisFerme = hoteFerme ? <AvisHoteFerme /> : null;
  if (!pret) {
    return (
      <div className="kalvor-chargement" role="status" data-testid="chargement">
        {avisFerme}
        {erreurDemarrage ? (
          <p className="kalvor-message-erreur">
            Ouverture des données impossible : {erreurDemarrage}
          </p>
        ) : (
          `Chargement de ${APPLICATION.nom}...`
        )}
      </div>
    );
  }

  // A conflict found in the background (a replay, a pulled change) waits
  // while a form is being filled in: the dialog would cover what the user
  // is typing. It opens as soon as the form closes.
  const saisieEnCours = ecran === 'module' && sousVue === 'formulaire';
  const modale = (
    <ModaleConflitsSync
      file={fileConflits}
      liste={saisieEnCours ? [] : conflits}
      utilisateur={sessionContexte?.identifiant || 'proprietaire'}
      sessionWifi={collabConnecte ? client : null}
      surMessage={setMessageEquipe}
      surResolution={() => void recompter()}
    />
  );

  if (appareil && !collabConnecte) {
    return (
      <ContexteApp.Provider value={contexte}>
        <FournisseurFermeture pile={pileFermeture}>
          {avisFerme}
          <EntetePreCoquille telephone={telephone} />
          <main className="kalvor-pre-shell">
            <EcranRejoindre
              key={etatCollab?.messageRejoindre ?? ''}
              invite={appareil.invite}
              structureNom={appareil.structureNom}
              messageInitial={etatCollab?.messageRejoindre ?? ''}
              memoriserToken={(token) => ecrireSession(CLE_TOKEN_COLLABORATEUR, token)}
              surConnexion={async (r) => {
                setPile([]);
                setEcran('accueil');
                hautDePage();
                await appareil.client.ouvrirSession(r.token, r.compte, r.structure);
              }}
            />
          </main>
        </FournisseurFermeture>
      </ContexteApp.Provider>
    );
  }

  if (!appareil && (comptesListe.length === 0 || creationEnCours || verrouille || !session)) {
    return (
      <ContexteApp.Provider value={contexte}>
        <FournisseurFermeture pile={pileFermeture}>
          {avisFerme}
          <EntetePreCoquille telephone={telephone} />
          <main className="kalvor-pre-shell">
            {comptesListe.length === 0 && offreCopie ? (
              <EcranCopieClub
                offre={offreCopie}
                surRestauration={clubRestaure}
                surIgnorer={() => setOffreCopie(null)}
              />
            ) : comptesListe.length === 0 || creationEnCours ? (
              <AssistantProprietaire surCreation={creerCompte} />
            ) : oubliPin ? (
              <EcranSecoursPin
                comptes={comptesListe}
                structure={structure}
                surAnnulation={() => setOubliPin(false)}
                surReinitialisation={(compte) => {
                  setOubliPin(false);
                  setComptesListe((liste) => liste.map((c) => (c.id === compte.id ? compte : c)));
                  ouvrirSession(compte);
                }}
              />
            ) : (
              <EcranPin
                comptes={comptesListe}
                motif={motif}
                surDeverrouillage={ouvrirSession}
                surOubli={() => setOubliPin(true)}
              />
            )}
          </main>
        </FournisseurFermeture>
      </ContexteApp.Provider>
    );
  }

  const ligne = ligneEcran(ecran);
  const bottomCachee =
    !ligne.afficherBarreInferieure || (ecran === 'module' && sousVue !== 'liste');
  return (
    <ContexteApp.Provider value={contexte}>
      <FournisseurFermeture pile={pileFermeture}>
        <div className="kalvor-coquille">
          {avisFerme}
          {modeFormation && <BanniereFormation quitter={contexte.quitterModeFormation} />}
          {appareil && etatCollab && (
            <BandeauCollaborateur
              etat={etatCollab}
              synchroniser={() => void appareil.client.synchroniser()}
              deconnecter={() => deconnecterCollab('bouton')}
              fermerAvis={(op) => appareil.client.fermerAvisRefus(op)}
            />
          )}
          <Entete
            tiroirModulesOuvert={tiroirModules}
            basculerTiroirModules={() => {
              setTiroirModules((o) => !o);
              setTiroirPlus(false);
            }}
            barreLateraleRepliee={barreRepliee}
            basculerBarreLaterale={() => setBarreRepliee((r) => !r)}
            demanderRetour={contexte.retour}
          />
          {tiroirModules && <TiroirModules fermer={fermerTiroirs} />}
          <div className="kalvor-corps">
            <BarreLaterale repliee={barreRepliee} />
            <main className="kalvor-main" data-testid="zone-principale">
              <BarreContextuelle demanderRetour={contexte.retour} />
              <EcranCourant key={ouvertures} source={sourceCollab} />
            </main>
          </div>
          {enAttente && (
            <DialogueProtection
              rester={() => setEnAttente(null)}
              quitter={() => {
                const action = enAttente;
                setEnAttente(null);
                garde.current = null;
                action();
              }}
            />
          )}
          {tiroirPlus && <TiroirPlus fermer={fermerTiroirs} />}
          {modale}
          <BarreBas
            cachee={bottomCachee}
            plusOuvert={tiroirPlus}
            basculerPlus={() => {
              setTiroirPlus((o) => !o);
              setTiroirModules(false);
            }}
          />
        </div>
      </FournisseurFermeture>
    </ContexteApp.Provider>
  );
}
