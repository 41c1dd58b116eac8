// Which component shows each screen id. The module screen and what it pulls
// in (forms, tables, documents) load on first use, so start-up stays light;
// so do the training, help and About screens, which carry the PDF documents.
import { lazy, Suspense, type ReactNode } from 'react';
import { EcranAccueil } from '../screens/accueil';
import { EcranBientot } from '../screens/bientot';
import { useApplication } from '../composants';
import { ligneEcran } from './navigation/table-ecrans';

const EcranModule = lazy(async () => ({
  default: (await import('../screens/module')).EcranModule,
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

function Chargement({ children, texte }: { children: ReactNode; texte: string }) {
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

export function EcranCourant() {
  const app = useApplication();
  switch (app.ecran) {
    case 'accueil':
      return <EcranAccueil />;
    case 'module':
      return (
        <Chargement texte="Chargement du module…">
          <EcranModule moduleId={app.moduleId} modeFormation={app.modeFormation} />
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
        <Chargement texte="Chargement…">
          <EcranAPropos />
        </Chargement>
      );
    default:
      return <EcranBientot titre={ligneEcran(app.ecran).titreDefaut} />;
  }
}
