// The top-level component: start-up, then the screens before the shell
// (join, owner creation, PIN) or the shell itself. Each concern is a hook
// of its own (start-up, the collaborator device, the local session,
// navigation, the look); this file puts them together and provides the
// three contexts screens read.
import {
  lazy,
  Suspense,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { ecrireSession, surveillerFermetureHote } from '../bridge';
import { MOTIF_VERROU_MANUEL, permissionsRole } from '../security';
import { CLE_TOKEN_COLLABORATEUR, oublierPartage } from '../sharing';
import { FileConflits } from '../backup';
import { AssistantProprietaire } from '../screens/assistant';
import { ModaleConflitsSync } from '../screens/conflits';
import { EcranPin, EcranSecoursPin } from '../screens/connexion';
import {
  ContexteApparenceApp,
  ContexteNavigationApp,
  ContexteSessionApp,
  creerPileFermeture,
  FournisseurFermeture,
  type PileFermeture,
} from '../composants';
import {
  APPLICATION,
  STRUCTURE_DEFAUT,
  type ConflitSync,
  type ContexteApparence,
  type ContexteNavigation,
  type ContexteSession,
  type IdEcran,
} from '../types';
import { AvisHoteFerme } from './coquille/avis-hote-ferme';
import { BandeauCollaborateur } from './coquille/bandeau-collaborateur';
import { BanniereFormation } from './coquille/banniere-formation';
import { EntetePreCoquille } from './coquille/entete';
import { CorpsCoquille } from './coquille/corps-coquille';
import { BarreBas, DialogueProtection, TiroirPlus } from './coquille/navigation';
import { prechargerIconesCoquille } from './coquille/prechargement-icones';
import { useAppareilCollaborateur } from './collaborateur/use-appareil-collaborateur';
import { useDemarrage, type Demarrage } from './demarrage/use-demarrage';
import { NavigationCoquille, useNavigationCoquille } from './navigation/navigation-coquille';
import { useGardeHistorique, useRetourSysteme } from './navigation/use-retour-systeme';
import { ecranAutorise, ligneEcran } from './navigation/table-ecrans';
import { useComptages, useSessionLocale } from './session/use-session-locale';
import { useApparence } from './theme/use-apparence';

// Screens most starts never show load on first use: the join screen only
// on a collaborator device, the offer of the host's copy only on an empty store.
const EcranRejoindre = lazy(async () => ({
  default: (await import('../screens/rejoindre')).EcranRejoindre,
}));
const EcranCopieClub = lazy(async () => ({
  default: (await import('../screens/copie-club')).EcranCopieClub,
}));

export function Application() {
  const [fileConflits] = useState(() => new FileConflits());
  // Who acts, as the team sharing writes it in the journal; read by the
  // sharing cycle at any time, so it is kept outside the render.
  const utilisateur = useRef('proprietaire');
  const demarrage = useDemarrage({ fileConflits, utilisateurCourant: () => utilisateur.current });
  const [hoteFerme, setHoteFerme] = useState(false);
  useEffect(() => surveillerFermetureHote(setHoteFerme), []);
  useEffect(() => () => oublierPartage(), []);
  useGardeHistorique(demarrage.etat === 'chargement');

  const avisFerme = hoteFerme ? <AvisHoteFerme /> : null;
  if (demarrage.etat === 'chargement' || demarrage.etat === 'erreur') {
    return (
      <div className="kalvor-chargement" role="status" data-testid="chargement">
        {avisFerme}
        {demarrage.etat === 'erreur' ? (
          <p className="kalvor-message-erreur">{demarrage.message}</p>
        ) : (
          `Chargement de ${APPLICATION.nom}...`
        )}
      </div>
    );
  }
  return (
    <ApplicationPrete
      demarrage={demarrage}
      fileConflits={fileConflits}
      utilisateur={utilisateur}
      avisFerme={avisFerme}
    />
  );
}

function Fournisseurs(p: {
  session: ContexteSession;
  navigation: ContexteNavigation;
  apparence: ContexteApparence;
  pileFermeture: PileFermeture;
  children: ReactNode;
}) {
  return (
    <ContexteSessionApp.Provider value={p.session}>
      <ContexteNavigationApp.Provider value={p.navigation}>
        <ContexteApparenceApp.Provider value={p.apparence}>
          <FournisseurFermeture pile={p.pileFermeture}>{p.children}</FournisseurFermeture>
        </ContexteApparenceApp.Provider>
      </ContexteNavigationApp.Provider>
    </ContexteSessionApp.Provider>
  );
}

function ApplicationPrete(p: {
  demarrage: Exclude<Demarrage, { etat: 'chargement' } | { etat: 'erreur' }>;
  fileConflits: FileConflits;
  utilisateur: { current: string };
  avisFerme: ReactNode;
}) {
  const { demarrage, fileConflits, utilisateur, avisFerme } = p;
  const appareil = demarrage.etat === 'collaborateur' ? demarrage.appareil : null;
  const lecture = demarrage.etat === 'principal' ? demarrage.lecture : null;
  const [pileFermeture] = useState(creerPileFermeture);
  const { comptages, recompter } = useComptages(lecture?.comptages ?? {});
  const [nav] = useState(
    () => new NavigationCoquille({ recompter, fermerDessus: () => pileFermeture.fermerDessus() }),
  );
  const surOuverture = useCallback(
    () => nav.envoyer({ type: 'accueilSession', recompter: true }),
    [nav],
  );
  const surVerrouillage = useCallback(() => nav.envoyer({ type: 'verrouillage' }), [nav]);
  const locale = useSessionLocale({
    lecture,
    fileConflits,
    recompter,
    surOuverture,
    surVerrouillage,
  });
  const collab = useAppareilCollaborateur(appareil, fileConflits);
  const [rappelMaj, setRappelMaj] = useState(lecture?.rappelMaj ?? false);
  const [messageEquipe, setMessageEquipe] = useState('');
  const [conflits, setConflits] = useState<readonly ConflitSync[]>([]);
  useEffect(() => fileConflits.ecouter(setConflits), [fileConflits]);

  // --- session context ------------------------------------------------------
  const estAppareilCollaborateur = appareil !== null;
  const { etat: local } = locale;
  const sessionVue = estAppareilCollaborateur ? collab.session : local.session;
  const role = sessionVue?.role;
  const permissions = useMemo(() => permissionsRole(role), [role]);
  const structure = estAppareilCollaborateur ? collab.structure : local.structure;
  const comptes = estAppareilCollaborateur ? collab.comptes : comptages;
  const enLigne = collab.etat?.enLigne ?? true;
  const { deconnecter } = collab;
  const { verrouiller, definirStructure } = locale;
  const actionsSession = useMemo(
    () => ({
      // Team sharing sees the change through its watch of the store.
      signalerDonneesModifiees: recompter,
      definirStructure,
      verrouiller: () =>
        estAppareilCollaborateur ? deconnecter('bouton') : verrouiller(MOTIF_VERROU_MANUEL),
      signalerVerificationMaj: () => setRappelMaj(false),
      ajouterConflits: (liste: readonly ConflitSync[]) => fileConflits.ajouter(liste),
      definirMessageEquipe: setMessageEquipe,
    }),
    [recompter, definirStructure, estAppareilCollaborateur, deconnecter, verrouiller, fileConflits],
  );
  const contexteSession = useMemo<ContexteSession>(
    () => ({
      ...actionsSession,
      session: sessionVue,
      permissions,
      structure,
      devise: structure.devise || STRUCTURE_DEFAUT.devise,
      estAppareilCollaborateur,
      comptes,
      rappelMaj,
      collaborateurEnLigne: enLigne,
      messageEquipe,
    }),
    [
      actionsSession,
      sessionVue,
      permissions,
      structure,
      estAppareilCollaborateur,
      comptes,
      rappelMaj,
      enLigne,
      messageEquipe,
    ],
  );
  const identifiant = sessionVue?.identifiant || 'proprietaire';
  useEffect(() => {
    utilisateur.current = local.session?.identifiant || 'proprietaire';
  }, [utilisateur, local.session]);

  // --- navigation and look ------------------------------------------------------
  const autorise = useCallback(
    (cible: IdEcran) => ecranAutorise(cible, permissions, estAppareilCollaborateur),
    [permissions, estAppareilCollaborateur],
  );
  const navigation = useNavigationCoquille(nav, autorise);
  const { etat: lieu, envoyer } = navigation;
  const apparence = useApparence(local.session?.id ?? null, local.verrouille);

  // A team message belongs to the team screen: moving to another screen
  // clears it, so coming back never shows an old result as a new one.
  useEffect(() => setMessageEquipe(''), [lieu.ecran]);

  const coquilleVisible = estAppareilCollaborateur
    ? collab.connecte
    : !local.verrouille && local.comptes.length > 0 && local.session !== null;
  useRetourSysteme({
    coquilleVisible,
    retour: navigation.contexte.retour,
    pileFermeture,
    tiroirOuvert: lieu.tiroirModules || lieu.tiroirPlus,
    saisieEnAttente: lieu.enAttente !== null,
    envoyer,
  });

  // While the PIN screen waits, the icons unlocking will draw are loaded.
  const ecranPin = !estAppareilCollaborateur && local.comptes.length > 0 && !coquilleVisible;
  useEffect(() => {
    if (!ecranPin) return;
    const minuterie = setTimeout(prechargerIconesCoquille, 0);
    return () => clearTimeout(minuterie);
  }, [ecranPin]);

  const fournir = (contenu: ReactNode) => (
    <Fournisseurs
      session={contexteSession}
      navigation={navigation.contexte}
      apparence={apparence}
      pileFermeture={pileFermeture}
    >
      {contenu}
    </Fournisseurs>
  );

  if (appareil && !collab.connecte) {
    const messageRejoindre = collab.etat?.messageRejoindre ?? '';
    return fournir(
      <>
        {avisFerme}
        <EntetePreCoquille telephone={apparence.estTelephone} />
        <main className="kalvor-pre-shell">
          <Suspense fallback={null}>
            <EcranRejoindre
              key={messageRejoindre}
              invite={appareil.invite}
              structureNom={appareil.structureNom}
              messageInitial={messageRejoindre}
              memoriserToken={(token) => ecrireSession(CLE_TOKEN_COLLABORATEUR, token)}
              surConnexion={async (r) => {
                nav.envoyer({ type: 'accueilSession', recompter: false });
                await appareil.client.ouvrirSession(r.token, r.compte, r.structure);
              }}
            />
          </Suspense>
        </main>
      </>,
    );
  }

  if (!appareil && (!coquilleVisible || local.creationEnCours)) {
    return fournir(
      <>
        {avisFerme}
        <EntetePreCoquille telephone={apparence.estTelephone} />
        <main className="kalvor-pre-shell">
          {local.comptes.length === 0 && local.offreCopie ? (
            <Suspense fallback={null}>
              <EcranCopieClub
                offre={local.offreCopie}
                surRestauration={locale.clubRestaure}
                surIgnorer={locale.ignorerOffre}
              />
            </Suspense>
          ) : local.comptes.length === 0 || local.creationEnCours ? (
            <AssistantProprietaire surCreation={locale.creerCompte} />
          ) : local.oubliPin ? (
            <EcranSecoursPin
              comptes={local.comptes}
              structure={local.structure}
              surAnnulation={() => locale.oubliPin(false)}
              surReinitialisation={locale.ouvrir}
            />
          ) : (
            <EcranPin
              comptes={local.comptes}
              motif={local.motif}
              surDeverrouillage={locale.ouvrir}
              surOubli={() => locale.oubliPin(true)}
            />
          )}
        </main>
      </>,
    );
  }

  // A conflict found in the background (a replay, a pulled change) waits
  // while a form is being filled in: the dialog would cover what the user
  // is typing. It opens as soon as the form closes.
  const saisieEnCours = lieu.ecran === 'module' && lieu.sousVue === 'formulaire';
  const ligne = ligneEcran(lieu.ecran);
  const bottomCachee =
    !ligne.afficherBarreInferieure || (lieu.ecran === 'module' && lieu.sousVue !== 'liste');
  return fournir(
    <div className="kalvor-coquille">
      {avisFerme}
      {lieu.modeFormation && (
        <BanniereFormation quitter={navigation.contexte.quitterModeFormation} />
      )}
      {appareil && collab.etat && (
        <BandeauCollaborateur
          etat={collab.etat}
          synchroniser={() => void appareil.client.synchroniser()}
          deconnecter={() => deconnecter('bouton')}
          fermerAvis={(op) => appareil.client.fermerAvisRefus(op)}
        />
      )}
      <CorpsCoquille
        tiroirModules={lieu.tiroirModules}
        ouvertures={lieu.ouvertures}
        source={collab.source}
        retour={navigation.contexte.retour}
        envoyer={envoyer}
      />
      {lieu.enAttente && (
        <DialogueProtection
          rester={() => nav.envoyer({ type: 'resterSurSaisie' })}
          quitter={() => nav.envoyer({ type: 'quitterSaisie' })}
        />
      )}
      {lieu.tiroirPlus && <TiroirPlus fermer={() => nav.envoyer({ type: 'fermerTiroirs' })} />}
      <ModaleConflitsSync
        file={fileConflits}
        liste={saisieEnCours ? [] : conflits}
        utilisateur={identifiant}
        sessionWifi={collab.connecte ? (appareil?.client ?? null) : null}
        surMessage={setMessageEquipe}
        surResolution={recompter}
      />
      <BarreBas
        cachee={bottomCachee}
        plusOuvert={lieu.tiroirPlus}
        basculerPlus={() => nav.envoyer({ type: 'basculerTiroirPlus' })}
      />
    </div>,
  );
}
