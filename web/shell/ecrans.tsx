// Which component shows each screen id. The module screen and what it pulls
// in (forms, tables, documents) load on first use, so start-up stays light.
import { lazy, Suspense } from 'react';
import { EcranAccueil } from '../screens/accueil';
import { EcranBientot } from '../screens/bientot';
import { useApplication } from '../composants';
import { ligneEcran } from './navigation/table-ecrans';

const EcranModule = lazy(async () => ({
  default: (await import('../screens/module')).EcranModule,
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
    default:
      return <EcranBientot titre={ligneEcran(app.ecran).titreDefaut} />;
  }
}
