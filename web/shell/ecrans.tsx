// Which component shows each screen id.
import { EcranModule } from '../core/vue-module';
import { EcranAccueil } from '../screens/accueil/ecran-accueil';
import { EcranBientot } from '../screens/bientot/ecran-bientot';
import { useApplication } from './contexte';
import { ligneEcran } from './navigation/table-ecrans';

export function EcranCourant() {
  const app = useApplication();
  switch (app.ecran) {
    case 'accueil':
      return <EcranAccueil />;
    case 'module':
      return <EcranModule moduleId={app.moduleId} />;
    default:
      return <EcranBientot titre={ligneEcran(app.ecran).titreDefaut} />;
  }
}
