// The middle of the full shell: the header, the modules drawer, the side
// bar and the main area with the current screen.
import { useState } from 'react';
import type { SourceFiches } from '../../screens/module';
import { EcranCourant } from '../ecrans';
import type { ActionNavigation } from '../navigation/reducteur';
import { Entete } from './entete';
import { BarreContextuelle, BarreLaterale, TiroirModules } from './navigation';

export function CorpsCoquille(p: {
  tiroirModules: boolean;
  /** Bumped on every module opening: the screen starts again on its list. */
  ouvertures: number;
  source: SourceFiches | undefined;
  retour(): void;
  envoyer(action: ActionNavigation): void;
}) {
  const { envoyer } = p;
  const [barreRepliee, setBarreRepliee] = useState(false);
  return (
    <>
      <Entete
        tiroirModulesOuvert={p.tiroirModules}
        basculerTiroirModules={() => envoyer({ type: 'basculerTiroirModules' })}
        barreLateraleRepliee={barreRepliee}
        basculerBarreLaterale={() => setBarreRepliee((r) => !r)}
        demanderRetour={p.retour}
      />
      {p.tiroirModules && <TiroirModules fermer={() => envoyer({ type: 'fermerTiroirs' })} />}
      <div className="kalvor-corps">
        <BarreLaterale repliee={barreRepliee} />
        <main className="kalvor-main" data-testid="zone-principale">
          <BarreContextuelle />
          <EcranCourant key={p.ouvertures} source={p.source} />
        </main>
      </div>
    </>
  );
}
