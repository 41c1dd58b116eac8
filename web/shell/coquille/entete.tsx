// The sticky header of the full shell, and the reduced one shown before it.
import { useLayoutEffect, useRef } from 'react';
import { APPLICATION, cheminPublic } from '../../types';
import {
  Icone,
  mesurerEtAjusterTitre,
  useApparence,
  useNavigation,
  useSession,
} from '../../composants';
import { ecranAutorise } from '../navigation/table-ecrans';

/** The app's logo, then the maker's (hidden on phones; before sign-in it reads shorter). */
function Logos({ preCoquille = false }: { preCoquille?: boolean }) {
  return (
    <>
      <img
        className="kalvor-logo-app"
        data-testid="logo-app-hdr"
        src={cheminPublic('favicon.svg')}
        alt={`Logo HDR ${APPLICATION.nom}`}
        width={36}
        height={36}
      />
      <span
        className={`kalvor-logo-fabricant ${preCoquille ? 'kalvor-pas-telephone' : 'kalvor-desktop-seul'}`}
      >
        <img
          src={cheminPublic('medias/logos/logo-quorvane-hdr.svg')}
          alt={preCoquille ? 'Logo KALVOR' : 'Logo officiel KALVOR'}
          height={22}
        />
      </span>
    </>
  );
}

/** `declencheur` changes whenever the title text may have changed. */
function useTitreAjuste(telephone: boolean, declencheur: string) {
  const titre = useRef<HTMLHeadingElement>(null);
  useLayoutEffect(() => {
    let id = requestAnimationFrame(() => mesurerEtAjusterTitre(titre.current, telephone));
    const surRedimension = (): void => {
      cancelAnimationFrame(id);
      id = requestAnimationFrame(() => mesurerEtAjusterTitre(titre.current, telephone));
    };
    window.addEventListener('resize', surRedimension);
    window.addEventListener('orientationchange', surRedimension);
    return () => {
      cancelAnimationFrame(id);
      window.removeEventListener('resize', surRedimension);
      window.removeEventListener('orientationchange', surRedimension);
    };
  }, [telephone, declencheur]);
  return titre;
}

export function EntetePreCoquille({ telephone }: { telephone: boolean }) {
  const titre = useTitreAjuste(telephone, '');
  return (
    <header className="kalvor-header" data-testid="kalvor-header">
      <div className="kalvor-header-gauche">
        <Logos preCoquille />
        <h1 ref={titre} className="kalvor-titre-app" data-testid="titre-app-header">
          {APPLICATION.nom}
        </h1>
      </div>
    </header>
  );
}

export interface ProprietesEntete {
  tiroirModulesOuvert: boolean;
  basculerTiroirModules(): void;
  barreLateraleRepliee: boolean;
  basculerBarreLaterale(): void;
  demanderRetour(): void;
}

export function Entete(p: ProprietesEntete) {
  const app = useSession();
  const { ecran, naviguer } = useNavigation();
  const { estTelephone, theme, basculerTheme } = useApparence();
  const titre = useTitreAjuste(estTelephone, `${ecran}|${app.session?.id ?? ''}`);
  const identifiant = app.session?.identifiant ?? '';
  return (
    <header className="kalvor-header kalvor-no-print" data-testid="kalvor-header">
      <div className="kalvor-header-gauche">
        {ecran !== 'accueil' && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-entete kalvor-tablette-seul"
            data-testid="btn-retour-header"
            aria-label="Retour"
            onClick={p.demanderRetour}
          >
            <Icone nom="chevron-gauche" />
          </button>
        )}
        <button
          type="button"
          className="kalvor-btn kalvor-btn-entete kalvor-pas-desktop"
          data-testid="bouton-menu-mobile"
          aria-label="Menu principal"
          aria-expanded={p.tiroirModulesOuvert}
          onClick={p.basculerTiroirModules}
        >
          <Icone nom="menu" />
          <span className="kalvor-texte-modules kalvor-pas-telephone">Modules</span>
        </button>
        <button
          type="button"
          className="kalvor-btn kalvor-btn-compact kalvor-desktop-seul"
          data-testid="bouton-replier-menu"
          onClick={p.basculerBarreLaterale}
        >
          {p.barreLateraleRepliee ? 'Afficher menu' : 'Masquer menu'}
        </button>
        <Logos />
        <h1 ref={titre} className="kalvor-titre-app" data-testid="titre-app-header">
          {APPLICATION.nom}
        </h1>
      </div>
      <div className="kalvor-header-droite">
        <button
          type="button"
          className="kalvor-btn kalvor-btn-entete kalvor-pas-telephone"
          data-testid="bouton-theme"
          aria-label="Changer de thème"
          title="Changer de thème"
          onClick={basculerTheme}
        >
          <Icone nom={theme === 'clair' ? 'mode-sombre' : 'mode-clair'} />
        </button>
        {ecranAutorise('parametres', app.permissions, app.estAppareilCollaborateur) && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-entete"
            data-testid="bouton-parametres"
            aria-label="Paramètres"
            title="Paramètres"
            onClick={() => naviguer('parametres')}
          >
            <Icone nom="parametres" />
          </button>
        )}
        <button
          type="button"
          className="kalvor-btn kalvor-btn-entete"
          data-testid="bouton-verrouiller"
          aria-label={
            app.estAppareilCollaborateur ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'
          }
          title={
            app.estAppareilCollaborateur
              ? `Déconnexion (${identifiant})`
              : `Verrouiller (${identifiant})`
          }
          onClick={app.verrouiller}
        >
          <Icone nom="cadenas" />
        </button>
      </div>
    </header>
  );
}
