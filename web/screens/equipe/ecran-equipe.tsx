// The team screen as this branch knows it: the sharing card on top and the
// sync-package buttons below. The collaborator accounts and invitations
// table sits between them in the full screen.
import { CartePartage } from './carte-partage';
import { ActionsPaquetsSync } from './paquets-sync';

export function EcranEquipe() {
  return (
    <section className="kalvor-ecran-equipe" data-testid="ecran-equipe">
      <CartePartage />
      <ActionsPaquetsSync />
    </section>
  );
}
