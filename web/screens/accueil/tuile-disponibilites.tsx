// Home tile of the owner's device: for each coming match and session, how
// many teammates answered present, absent or unsure, and who.
import { useEffect, useState } from 'react';
import { jourLocal, resumeEvenement, TABLE_MATCHS, TABLE_SEANCES } from '../../core';
import { ListeReponses, useVueDisponibilites, type SourceFiches } from '../module';
import {
  evenementsOuverts,
  lireTablesEvenements,
  type EvenementOuvert,
} from './evenements-ouverts';

/** The tile shows the soonest few; the sheets show every answer. */
export const EVENEMENTS_TUILE_MAX = 5;
const TABLES_EVENEMENTS = [TABLE_MATCHS, TABLE_SEANCES];

export function TuileDisponibilites({ source }: { source: SourceFiches }) {
  const vue = useVueDisponibilites(TABLES_EVENEMENTS);
  const [evenements, setEvenements] = useState<EvenementOuvert[] | null>(null);
  // The view moves with the event tables too: read the events again with it.
  useEffect(() => {
    let actif = true;
    lireTablesEvenements(source)
      .then((tables) => {
        if (actif) setEvenements(evenementsOuverts(tables, jourLocal(new Date())));
      })
      .catch(() => {
        if (actif) setEvenements([]);
      });
    return () => {
      actif = false;
    };
  }, [source, vue]);
  if (!vue || !evenements) return null;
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
