// Which component shows each screen id. The module screen and what it pulls
// in (forms, tables, documents) load on first use, so start-up stays light.
import { lazy, Suspense } from 'react';
import { EcranAccueil } from '../screens/accueil';
import { EcranBientot } from '../screens/bientot';
import { EcranEquipe } from '../screens/equipe';
import type { SourceFiches } from '../screens/module';
import { useApplication } from '../composants';
import { ligneEcran } from './navigation/table-ecrans';

const EcranModule = lazy(async () => ({
  default: (await import('../screens/module')).EcranModule,
}));

/** `source`: where the module views read and write; the local store when absent. */
export function EcranCourant({ source }: { source?: SourceFiches }) {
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
          <EcranModule moduleId={app.moduleId} source={source} />
        </Suspense>
      );
    case 'equipe':
      return <EcranEquipe />;
    default:
      return <EcranBientot titre={ligneEcran(app.ecran).titreDefaut} />;
  }
}
