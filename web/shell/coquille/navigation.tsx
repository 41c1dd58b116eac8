// Every way of moving between screens besides the header: the two drawers,
// the side bar, the bottom bar and the phone's context bar.
import { useEffect, useRef, type ReactNode } from 'react';
import { catalogueModules } from '../../core';
import type { ContexteSession, IdEcran } from '../../types';
import {
  Icone,
  useApparence,
  useFermeture,
  useNavigation,
  usePiegeFocus,
  useSession,
} from '../../composants';
import { ecranAutorise, ligneEcran, type LibellesEcran } from '../navigation/table-ecrans';
import { PointMaj } from './point-maj';

/** Menus offer a screen only when the screen table lets this account open it. */
function autorise(s: ContexteSession, ecran: IdEcran): boolean {
  return ecranAutorise(ecran, s.permissions, s.estAppareilCollaborateur);
}

interface Entree {
  id: string;
  testId?: string;
  libelle: string;
  icone: string;
  actif: boolean;
  point?: boolean;
  destructif?: boolean;
  action(): void;
}

function BoutonNav({ e, court }: { e: Entree; court?: string }) {
  return (
    <button
      type="button"
      className={`kalvor-nav-item${e.actif ? ' kalvor-actif' : ''}${e.destructif ? ' kalvor-destructif' : ''}`}
      data-testid={e.testId}
      aria-current={e.actif ? 'page' : undefined}
      title={court !== undefined ? e.libelle : undefined}
      onClick={e.action}
    >
      <Icone nom={e.icone} />
      <span className="kalvor-nav-long">{e.libelle}</span>
      {court !== undefined && <span className="kalvor-nav-court">{court}</span>}
      {e.point && <PointMaj />}
    </button>
  );
}

/**
 * The tools and administration screens, in the drawers' order; `rangBarre`
 * places them in the side bar (null: not there). Their names are the
 * screen table's.
 */
const OUTILS: readonly {
  ecran: IdEcran;
  suffixe: string;
  icone: string;
  rangBarre: number | null;
}[] = [
  { ecran: 'parametres', suffixe: 'parametres', icone: 'parametres', rangBarre: null },
  { ecran: 'mises_a_jour', suffixe: 'mises-a-jour', icone: 'rafraichir', rangBarre: 5 },
  { ecran: 'equipe', suffixe: 'equipe', icone: 'equipe', rangBarre: 1 },
  { ecran: 'journal', suffixe: 'journal', icone: 'journal', rangBarre: 2 },
  { ecran: 'formation', suffixe: 'formation', icone: 'formation', rangBarre: 3 },
  { ecran: 'aide', suffixe: 'aide', icone: 'aide', rangBarre: 4 },
  { ecran: 'apropos', suffixe: 'apropos', icone: 'info', rangBarre: 6 },
];

const OUTILS_BARRE = OUTILS.filter((o) => o.rangBarre !== null).sort(
  (a, b) => (a.rangBarre ?? 0) - (b.rangBarre ?? 0),
);

/** Icons of the drawers and bars, beside the modules' own. */
export const ICONES_NAVIGATION: readonly string[] = [
  ...OUTILS.map((o) => o.icone),
  'accueil',
  'bouton-plus',
  'chevron-gauche',
];

type Menu = 'tiroir' | 'tiroirPlus' | 'barre';

/** The tools entries of one menu that this account may open (the screen table decides). */
function useEntreesOutils(menu: Menu, prefixe: string, fermer?: () => void): Entree[] {
  const session = useSession();
  const nav = useNavigation();
  const outils = menu === 'barre' ? OUTILS_BARRE : OUTILS;
  return outils
    .filter((o) => autorise(session, o.ecran))
    .map((o) => ({
      id: o.ecran,
      testId: `${prefixe}${o.suffixe}`,
      libelle: ligneEcran(o.ecran).libelles[menu] ?? ligneEcran(o.ecran).titreDefaut,
      icone: o.icone,
      actif: nav.ecran === o.ecran,
      point: o.ecran === 'mises_a_jour' ? session.rappelMaj : undefined,
      action: () => {
        fermer?.();
        nav.naviguer(o.ecran);
      },
    }));
}

/** "Tableau de bord" in a drawer: home, with the back stack emptied. */
function useEntreeAccueil(menu: keyof LibellesEcran, testId: string): Entree {
  const nav = useNavigation();
  return {
    id: 'accueil',
    testId,
    libelle: ligneEcran('accueil').libelles[menu] ?? '',
    icone: 'accueil',
    actif: nav.ecran === 'accueil',
    action: () => nav.naviguer('accueil', { reinitialiser: true }),
  };
}

function Tiroir(props: {
  id: 'modules' | 'plus';
  etiquette: string;
  titre: string;
  fermer(): void;
  children: ReactNode;
}) {
  const zone = useRef<HTMLElement>(null);
  useFermeture(true, props.fermer);
  // Keyboard users land inside the drawer and return to where they were when it closes.
  useEffect(() => {
    const precedent = document.activeElement as HTMLElement | null;
    zone.current?.querySelector<HTMLElement>('.kalvor-nav-item')?.focus();
    return () => precedent?.focus?.();
  }, []);
  return (
    <>
      <div className="kalvor-drawer-fond" onClick={props.fermer} aria-hidden="true" />
      <nav
        ref={zone}
        className={`kalvor-drawer kalvor-no-print${props.id === 'plus' ? ' kalvor-drawer-plus' : ''}`}
        data-testid={`drawer-${props.id}`}
        aria-label={props.etiquette}
      >
        <div className="kalvor-drawer-barre" data-testid={`barre-drawer-${props.id}`}>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid={`retour-drawer-${props.id}`}
            aria-label="Retour"
            onClick={props.fermer}
          >
            <Icone nom="chevron-gauche" />
            <span className="kalvor-drawer-libelle">Retour</span>
          </button>
          <strong>{props.titre}</strong>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid={`fermer-drawer-${props.id}`}
            aria-label="Fermer"
            onClick={props.fermer}
          >
            <Icone nom="fermer" />
            <span className="kalvor-drawer-libelle">Fermer</span>
          </button>
        </div>
        {props.children}
      </nav>
    </>
  );
}

function EntreesSession({ fermer, libelleVerrou }: { fermer(): void; libelleVerrou: string }) {
  const { theme, basculerTheme } = useApparence();
  const { estAppareilCollaborateur, verrouiller } = useSession();
  return (
    <>
      <BoutonNav
        e={{
          id: 'theme',
          testId: 'drawer-theme',
          libelle: theme === 'clair' ? 'Mode sombre' : 'Mode clair',
          icone: theme === 'clair' ? 'mode-sombre' : 'mode-clair',
          actif: false,
          action: () => {
            basculerTheme();
            fermer();
          },
        }}
      />
      <BoutonNav
        e={{
          id: 'verrou',
          testId: 'drawer-verrouiller',
          libelle: estAppareilCollaborateur ? 'Déconnexion Wi-Fi' : libelleVerrou,
          icone: estAppareilCollaborateur ? 'deconnexion' : 'cadenas',
          actif: false,
          destructif: true,
          action: verrouiller,
        }}
      />
    </>
  );
}

/** One entry per module of `modules`, marked active on its own screen. */
function useEntreesModules(
  modules: typeof catalogueModules,
  prefixe: string,
): { e: Entree; court: string }[] {
  const nav = useNavigation();
  return modules.map((m) => ({
    e: {
      id: m.id,
      testId: `${prefixe}${m.id}`,
      libelle: m.nom,
      icone: m.icone,
      actif: nav.ecran === 'module' && nav.moduleId === m.id,
      action: () => nav.ouvrirModule(m.id),
    },
    court: m.nomCourt || m.nom,
  }));
}

export function TiroirModules({ fermer }: { fermer(): void }) {
  const accueil = useEntreeAccueil('tiroir', 'drawer-accueil');
  const modules = useEntreesModules(catalogueModules, 'drawer-');
  const outils = useEntreesOutils('tiroir', 'drawer-', fermer);
  return (
    <Tiroir id="modules" etiquette="Menu principal" titre="Modules" fermer={fermer}>
      <section>
        <h3>Navigation</h3>
        <BoutonNav e={accueil} />
      </section>
      <section>
        <h3>Modules métier</h3>
        {modules.map(({ e }) => (
          <BoutonNav key={e.id} e={e} />
        ))}
      </section>
      <section>
        <h3>Compte, Outils &amp; Administration</h3>
        {outils.map((e) => (
          <BoutonNav key={e.id} e={e} />
        ))}
      </section>
      <section>
        <h3>Session &amp; Affichage</h3>
        <EntreesSession fermer={fermer} libelleVerrou="Verrouiller la session" />
      </section>
    </Tiroir>
  );
}

export function TiroirPlus({ fermer }: { fermer(): void }) {
  const accueil = useEntreeAccueil('tiroirPlus', 'drawer-plus-accueil');
  const modules = useEntreesModules(catalogueModules.slice(3), 'drawer-plus-');
  const outils = useEntreesOutils('tiroirPlus', 'drawer-plus-', fermer);
  return (
    <Tiroir id="plus" etiquette="Menu Plus" titre="Plus" fermer={fermer}>
      <section>
        <h3>Autres modules</h3>
        {modules.map(({ e }) => (
          <BoutonNav key={e.id} e={e} />
        ))}
      </section>
      <section>
        <h3>Compte, Outils &amp; Administration</h3>
        <BoutonNav e={accueil} />
        {outils.map((e) => (
          <BoutonNav key={e.id} e={e} />
        ))}
      </section>
      <section>
        <h3>Affichage &amp; Session</h3>
        <EntreesSession fermer={fermer} libelleVerrou="Verrouiller" />
      </section>
    </Tiroir>
  );
}

export function BarreLaterale({ repliee }: { repliee: boolean }) {
  const nav = useNavigation();
  const libellesAccueil = ligneEcran('accueil').libelles;
  const accueil: Entree = {
    id: 'accueil',
    testId: 'nav-accueil',
    libelle: libellesAccueil.barre ?? '',
    icone: 'accueil',
    actif: nav.ecran === 'accueil',
    action: () => nav.naviguer('accueil'),
  };
  const modules = useEntreesModules(catalogueModules, 'nav-');
  const outils = useEntreesOutils('barre', 'nav-').map((e) => ({
    e,
    court: ligneEcran(e.id as IdEcran).libelles.barreCourt ?? e.libelle,
  }));
  const entrees = [{ e: accueil, court: libellesAccueil.barreCourt ?? '' }, ...modules, ...outils];
  return (
    <nav
      className={`kalvor-sidebar kalvor-no-print${repliee ? ' kalvor-replie' : ''}`}
      data-testid="kalvor-sidebar"
      aria-label="Navigation principale"
    >
      {entrees.map(({ e, court }) => (
        <BoutonNav key={e.id} e={e} court={court} />
      ))}
    </nav>
  );
}

export function BarreBas({
  cachee,
  plusOuvert,
  basculerPlus,
}: {
  cachee: boolean;
  plusOuvert: boolean;
  basculerPlus(): void;
}) {
  const nav = useNavigation();
  return (
    <nav
      className={`kalvor-barre-bas kalvor-no-print${cachee ? ' kalvor-bnav-hidden' : ''}`}
      data-testid="barre-navigation-bas"
      aria-label="Navigation mobile"
    >
      {catalogueModules.slice(0, 3).map((m) => {
        const actif = nav.ecran === 'module' && nav.moduleId === m.id;
        return (
          <button
            key={m.id}
            type="button"
            data-testid={`btn-nav-${m.id}`}
            className={actif ? 'kalvor-actif' : undefined}
            aria-current={actif ? 'page' : undefined}
            onClick={() => nav.ouvrirModule(m.id)}
          >
            <Icone nom={m.icone} />
            <span>{m.nomCourt || m.nom}</span>
          </button>
        );
      })}
      <button
        type="button"
        data-testid="btn-nav-plus"
        aria-expanded={plusOuvert}
        className={plusOuvert ? 'kalvor-actif' : undefined}
        onClick={basculerPlus}
      >
        <Icone nom="bouton-plus" />
        <span>Plus</span>
      </button>
    </nav>
  );
}

export function BarreContextuelle() {
  const nav = useNavigation();
  const ligne = ligneEcran(nav.ecran);
  if (!ligne.afficherBarreContextuelle) return null;
  return (
    <div className="kalvor-barre-ctx kalvor-no-print" data-testid="barre-contextuelle-ecran">
      <button
        type="button"
        className="kalvor-btn kalvor-btn-compact"
        data-testid="btn-retour-contextuel"
        onClick={nav.retour}
      >
        <Icone nom="chevron-gauche" />
        Retour
      </button>
      <strong>{ligne.titreDefaut}</strong>
      {ligne.afficherBoutonAccueil ? (
        <button
          type="button"
          className="kalvor-btn kalvor-btn-compact"
          data-testid="btn-accueil-contextuel"
          onClick={() => nav.naviguer('accueil', { reinitialiser: true })}
        >
          Accueil
        </button>
      ) : (
        <span className="kalvor-ctx-espace" />
      )}
    </div>
  );
}

export function DialogueProtection({ rester, quitter }: { rester(): void; quitter(): void }) {
  useFermeture(true, rester);
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite);
  return (
    <div className="kalvor-modal-fond" role="presentation">
      <div
        ref={boite}
        className="kalvor-modal"
        role="alertdialog"
        aria-modal="true"
        aria-label="Quitter le formulaire en cours"
        data-testid="modal-protection-nav"
        style={{ maxWidth: 520 }}
      >
        <h2>Modifications non enregistrées</h2>
        <p>
          Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur
          ce formulaire ou quitter sans enregistrer ?
        </p>
        <div className="kalvor-modal-actions">
          <button
            type="button"
            className="kalvor-btn kalvor-btn-destructif"
            data-testid="btn-protection-quitter"
            onClick={quitter}
          >
            Quitter sans enregistrer
          </button>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-protection-continuer"
            onClick={rester}
            autoFocus
          >
            Continuer la saisie
          </button>
        </div>
      </div>
    </div>
  );
}
