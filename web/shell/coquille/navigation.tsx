// Every way of moving between screens besides the header: the two drawers,
// the side bar, the bottom bar and the phone's context bar.
import { useEffect, useRef, type ReactNode } from 'react';
import { catalogueModules } from '../../core';
import type { ContexteApplication, IdEcran } from '../../types';
import { Icone, useApplication, useFermeture, usePiegeFocus } from '../../composants';
import { ecranAutorise, ligneEcran } from '../navigation/table-ecrans';
import { PointMaj } from './point-maj';

/** Menus offer a screen only when the screen table lets this account open it. */
function autorise(app: ContexteApplication, ecran: IdEcran): boolean {
  return ecranAutorise(ecran, app.permissions, app.estAppareilCollaborateur);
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

/** Entries of the tools and administration sections, in menu order. */
const OUTILS: readonly {
  ecran: IdEcran;
  suffixe: string;
  libelle: string | ((l: { journal: string; aide: string }) => string);
  icone: string;
}[] = [
  { ecran: 'parametres', suffixe: 'parametres', libelle: 'Paramètres', icone: 'parametres' },
  {
    ecran: 'mises_a_jour',
    suffixe: 'mises-a-jour',
    libelle: 'Mises à jour & Nouveautés',
    icone: 'rafraichir',
  },
  { ecran: 'equipe', suffixe: 'equipe', libelle: 'Équipe & Wi-Fi', icone: 'equipe' },
  { ecran: 'journal', suffixe: 'journal', libelle: (l) => l.journal, icone: 'journal' },
  { ecran: 'formation', suffixe: 'formation', libelle: 'Formation', icone: 'formation' },
  { ecran: 'aide', suffixe: 'aide', libelle: (l) => l.aide, icone: 'aide' },
  { ecran: 'apropos', suffixe: 'apropos', libelle: 'À propos', icone: 'info' },
];

/** Icons of the drawers and bars, beside the modules' own. */
export const ICONES_NAVIGATION: readonly string[] = [
  ...OUTILS.map((o) => o.icone),
  'accueil',
  'bouton-plus',
  'chevron-gauche',
];

/** The tools entries this account may open (the screen table decides). */
function useEntreesOutils(
  fermer: () => void,
  libelles: { journal: string; aide: string },
  prefixe: string,
): Entree[] {
  const app = useApplication();
  return OUTILS.filter((o) => autorise(app, o.ecran)).map((o) => ({
    id: o.ecran,
    testId: `${prefixe}${o.suffixe}`,
    libelle: typeof o.libelle === 'string' ? o.libelle : o.libelle(libelles),
    icone: o.icone,
    actif: app.ecran === o.ecran,
    point: o.ecran === 'mises_a_jour' ? app.rappelMaj : undefined,
    action: () => {
      fermer();
      app.naviguer(o.ecran);
    },
  }));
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
  const app = useApplication();
  return (
    <>
      <BoutonNav
        e={{
          id: 'theme',
          testId: 'drawer-theme',
          libelle: app.theme === 'clair' ? 'Mode sombre' : 'Mode clair',
          icone: app.theme === 'clair' ? 'mode-sombre' : 'mode-clair',
          actif: false,
          action: () => {
            app.basculerTheme();
            fermer();
          },
        }}
      />
      <BoutonNav
        e={{
          id: 'verrou',
          testId: 'drawer-verrouiller',
          libelle: app.estAppareilCollaborateur ? 'Déconnexion Wi-Fi' : libelleVerrou,
          icone: app.estAppareilCollaborateur ? 'deconnexion' : 'cadenas',
          actif: false,
          destructif: true,
          action: app.verrouiller,
        }}
      />
    </>
  );
}

export function TiroirModules({ fermer }: { fermer(): void }) {
  const app = useApplication();
  const outils = useEntreesOutils(
    fermer,
    { journal: 'Journal SHA-256', aide: 'Aide interactive' },
    'drawer-',
  );
  return (
    <Tiroir id="modules" etiquette="Menu principal" titre="Modules" fermer={fermer}>
      <section>
        <h3>Navigation</h3>
        <BoutonNav
          e={{
            id: 'accueil',
            testId: 'drawer-accueil',
            libelle: 'Tableau de bord',
            icone: 'accueil',
            actif: app.ecran === 'accueil',
            action: () => app.naviguer('accueil', { reinitialiser: true }),
          }}
        />
      </section>
      <section>
        <h3>Modules métier</h3>
        {catalogueModules.map((m) => (
          <BoutonNav
            key={m.id}
            e={{
              id: m.id,
              testId: `drawer-${m.id}`,
              libelle: m.nom,
              icone: m.icone,
              actif: app.ecran === 'module' && app.moduleId === m.id,
              action: () => app.ouvrirModule(m.id),
            }}
          />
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
  const app = useApplication();
  const outils = useEntreesOutils(
    fermer,
    { journal: 'Audit SHA-256', aide: 'Aide' },
    'drawer-plus-',
  );
  return (
    <Tiroir id="plus" etiquette="Menu Plus" titre="Plus" fermer={fermer}>
      <section>
        <h3>Autres modules</h3>
        {catalogueModules.slice(3).map((m) => (
          <BoutonNav
            key={m.id}
            e={{
              id: m.id,
              testId: `drawer-plus-${m.id}`,
              libelle: m.nom,
              icone: m.icone,
              actif: app.ecran === 'module' && app.moduleId === m.id,
              action: () => app.ouvrirModule(m.id),
            }}
          />
        ))}
      </section>
      <section>
        <h3>Compte, Outils &amp; Administration</h3>
        <BoutonNav
          e={{
            id: 'accueil',
            testId: 'drawer-plus-accueil',
            libelle: 'Tableau de bord',
            icone: 'accueil',
            actif: app.ecran === 'accueil',
            action: () => app.naviguer('accueil', { reinitialiser: true }),
          }}
        />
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
  const app = useApplication();
  const aller = (ecran: IdEcran) => () => app.naviguer(ecran);
  const entrees: { e: Entree; court: string }[] = [
    {
      e: {
        id: 'accueil',
        testId: 'nav-accueil',
        libelle: 'Accueil',
        icone: 'accueil',
        actif: app.ecran === 'accueil',
        action: aller('accueil'),
      },
      court: 'Accueil',
    },
    ...catalogueModules.map((m) => ({
      e: {
        id: m.id,
        testId: `nav-${m.id}`,
        libelle: m.nom,
        icone: m.icone,
        actif: app.ecran === 'module' && app.moduleId === m.id,
        action: () => app.ouvrirModule(m.id),
      },
      court: m.nomCourt || m.nom,
    })),
  ];
  if (autorise(app, 'equipe')) {
    entrees.push({
      e: {
        id: 'equipe',
        testId: 'nav-equipe',
        libelle: 'Équipe',
        icone: 'equipe',
        actif: app.ecran === 'equipe',
        action: aller('equipe'),
      },
      court: 'Équipe',
    });
  }
  if (autorise(app, 'journal')) {
    entrees.push({
      e: {
        id: 'journal',
        testId: 'nav-journal',
        libelle: 'Audit',
        icone: 'journal',
        actif: app.ecran === 'journal',
        action: aller('journal'),
      },
      court: 'Audit',
    });
  }
  entrees.push(
    {
      e: {
        id: 'formation',
        testId: 'nav-formation',
        libelle: 'Formation',
        icone: 'formation',
        actif: app.ecran === 'formation',
        action: aller('formation'),
      },
      court: 'Formation',
    },
    {
      e: {
        id: 'aide',
        testId: 'nav-aide',
        libelle: 'Aide',
        icone: 'aide',
        actif: app.ecran === 'aide',
        action: aller('aide'),
      },
      court: 'Aide',
    },
  );
  if (autorise(app, 'mises_a_jour')) {
    entrees.push({
      e: {
        id: 'mises_a_jour',
        testId: 'nav-mises-a-jour',
        libelle: 'Mises à jour',
        icone: 'rafraichir',
        actif: app.ecran === 'mises_a_jour',
        point: app.rappelMaj,
        action: aller('mises_a_jour'),
      },
      court: 'MAJ',
    });
  }
  entrees.push({
    e: {
      id: 'apropos',
      testId: 'nav-apropos',
      libelle: 'À propos',
      icone: 'info',
      actif: app.ecran === 'apropos',
      action: aller('apropos'),
    },
    court: 'À propos',
  });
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
  const app = useApplication();
  return (
    <nav
      className={`kalvor-barre-bas kalvor-no-print${cachee ? ' kalvor-bnav-hidden' : ''}`}
      data-testid="barre-navigation-bas"
      aria-label="Navigation mobile"
    >
      {catalogueModules.slice(0, 3).map((m) => {
        const actif = app.ecran === 'module' && app.moduleId === m.id;
        return (
          <button
            key={m.id}
            type="button"
            data-testid={`btn-nav-${m.id}`}
            className={actif ? 'kalvor-actif' : undefined}
            aria-current={actif ? 'page' : undefined}
            onClick={() => app.ouvrirModule(m.id)}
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

export function BarreContextuelle({ demanderRetour }: { demanderRetour(): void }) {
  const app = useApplication();
  const ligne = ligneEcran(app.ecran);
  if (!ligne.afficherBarreContextuelle) return null;
  return (
    <div className="kalvor-barre-ctx kalvor-no-print" data-testid="barre-contextuelle-ecran">
      <button
        type="button"
        className="kalvor-btn kalvor-btn-compact"
        data-testid="btn-retour-contextuel"
        onClick={demanderRetour}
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
          onClick={() => app.naviguer('accueil', { reinitialiser: true })}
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
