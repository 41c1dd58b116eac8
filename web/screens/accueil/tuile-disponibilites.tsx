// Home tile of the owner's device: for each coming match and session, how
// many teammates answered present, absent or unsure, and who. It reads the
// local store itself: only the owner's device shows it.
import { jourLocal, resumeEvenement } from '../../core';
import { ListeReponses, useVueDisponibilites } from '../module';
import { evenementsOuverts } from './evenements-ouverts';

/** The tile shows the soonest few; the sheets show every answer. */
export const EVENEMENTS_TUILE_MAX = 5;

export function TuileDisponibilites() {
  const vue = useVueDisponibilites();
  if (!vue) return null;
  const evenements = evenementsOuverts(vue.evenements, jourLocal(new Date()));
  return (
    <section className="kalvor-carte kalvor-tuile-dispo" data-testid="tuile-disponibilites">
      <h2>Disponibilités de l'équipe</h2>
      {evenements.length === 0 ? (
        <p className="kalvor-muted">Aucun match à disputer ni séance programmée à venir.</p>
      ) : (
        evenements.slice(0, EVENEMENTS_TUILE_MAX).map((e) => (
          <div key={`${e.table}:${e.id}`} className="kalvor-tuile-dispo-ligne">
            <h3>{e.titre}</h3>
            <ListeReponses resume={resumeEvenement(vue, e.table, e.id)} testId={`dispo-${e.id}`} />
          </div>
        ))
      )}
    </section>
  );
}
