// Which component shows each screen id. The module, team and journal screens
// and what they pull in (forms, tables, documents) load on first use, so
// start-up stays light.
import { lazy, Suspense, type ReactNode } from 'react';
import { EcranAccueil } from '../screens/accueil';
import { EcranBientot } from '../screens/bientot';
import { useApplication } from '../composants';
import { ligneEcran } from './navigation/table-ecrans';

const EcranModule = lazy(async () => ({
  default: (await import('../screens/module')).EcranModule,
}));
const EcranEquipe = lazy(async () => ({
  default: (await import('../screens/equipe')).EcranEquipe,
}));
const EcranJournal = lazy(async () => ({
  default: (await import('../screens/journal')).EcranJournal,
}));

function Chargement({ enfant }: { enfant: ReactNode }) {
  return (
    <Suspense
      fallback={
        <p className="kalvor-muted" role="status">
          Chargement…
        </p>
      }
    >
      {enfant}
    </Suspense>
  );
}

const EcranParametres = lazy(async () => ({
  default: (await import('../screens/parametres')).EcranParametres,
}));

export function EcranCourant() {
  const app = useApplication();
  switch (app.ecran) {
    case 'accueil':
      return <EcranAccueil />;
    case 'module':
      return (
        <Suspense
          fallback={
            <p className="kalvor-muted" role="status">
              Chargement du module…
            </p>
          }
        >
          <EcranModule moduleId={app.moduleId} />
        </Suspense>
      );
    case 'parametres':
      return <Chargement enfant={<EcranParametres />} />;
    case 'equipe':
      return <Chargement enfant={<EcranEquipe />} />;
    case 'journal':
      return <Chargement enfant={<EcranJournal />} />;
    default:
      return <EcranBientot titre={ligneEcran(app.ecran).titreDefaut} />;
  }
}
