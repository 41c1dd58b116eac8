// Which component shows each screen id. Every screen but home loads on first
// use with what it pulls in (forms, tables, PDF documents), so start-up stays
// light.
import { lazy, memo, Suspense, type ReactNode } from 'react';
import { EcranAccueil } from '../screens/accueil';
import { EcranBientot } from '../screens/bientot';
import type { SourceFiches } from '../screens/module';
import { useNavigation } from '../composants';
import { ligneEcran } from './navigation/table-ecrans';

const EcranModule = lazy(async () => ({
  default: (await import('../screens/module')).EcranModule,
}));
const EcranParametres = lazy(async () => ({
  default: (await import('../screens/parametres')).EcranParametres,
}));
const EcranEquipe = lazy(async () => ({
  default: (await import('../screens/equipe')).EcranEquipe,
}));
const EcranJournal = lazy(async () => ({
  default: (await import('../screens/journal')).EcranJournal,
}));
const EcranMisesAJour = lazy(async () => ({
  default: (await import('../screens/mises-a-jour')).EcranMisesAJour,
}));
const EcranFormation = lazy(async () => ({
  default: (await import('../screens/formation')).EcranFormation,
}));
const EcranAide = lazy(async () => ({
  default: (await import('../screens/aide')).EcranAide,
}));
const EcranAPropos = lazy(async () => ({
  default: (await import('../screens/apropos')).EcranAPropos,
}));

function Chargement({ children, texte = 'Chargement…' }: { children: ReactNode; texte?: string }) {
  return (
    <Suspense
      fallback={
        <p className="kalvor-muted" role="status">
          {texte}
        </p>
      }
    >
      {children}
    </Suspense>
  );
}

/**
 * `source`: where home and the module views read and write; the local store
 * when absent. Memoised: the shell's own state (drawers, the look, the
 * session) redraws a screen only through the contexts the screen reads.
 */
export const EcranCourant = memo(function EcranCourant({ source }: { source?: SourceFiches }) {
  const app = useNavigation();
  switch (app.ecran) {
    case 'accueil':
      return <EcranAccueil source={source} />;
    case 'module':
      return (
        <Chargement texte="Chargement du module…">
          <EcranModule moduleId={app.moduleId} source={source} modeFormation={app.modeFormation} />
        </Chargement>
      );
    case 'parametres':
      return (
        <Chargement>
          <EcranParametres />
        </Chargement>
      );
    case 'equipe':
      return (
        <Chargement>
          <EcranEquipe />
        </Chargement>
      );
    case 'journal':
      return (
        <Chargement>
          <EcranJournal />
        </Chargement>
      );
    case 'mises_a_jour':
      return (
        <Chargement>
          <EcranMisesAJour />
        </Chargement>
      );
    case 'formation':
      return (
        <Chargement texte="Chargement de la formation…">
          <EcranFormation />
        </Chargement>
      );
    case 'aide':
      return (
        <Chargement texte="Chargement de l'aide…">
          <EcranAide />
        </Chargement>
      );
    case 'apropos':
      return (
        <Chargement>
          <EcranAPropos />
        </Chargement>
      );
    default:
      return <EcranBientot titre={ligneEcran(app.ecran).titreDefaut} />;
  }
});
