// The phone's home card: the coming matches and sessions, each with this
// account's answer ("Présent", "Absent" or "Incertain") and a short note.
import { useEffect, useState } from 'react';
import {
  jourLocal,
  LIBELLES_REPONSE,
  NOTE_MAX_CARACTERES,
  REPONSES_DISPONIBILITE,
  type Disponibilite,
  type ReponseDisponibilite,
} from '../../core';
import type { AccesDisponibilites } from '../../sharing';
import type { SourceFiches } from '../module';
import {
  evenementsOuverts,
  lireTablesEvenements,
  type EvenementOuvert,
} from './evenements-ouverts';

function LigneReponse({
  evenement,
  actuelle,
  acces,
}: {
  evenement: EvenementOuvert;
  actuelle: Disponibilite | undefined;
  acces: AccesDisponibilites;
}) {
  const [note, setNote] = useState(actuelle?.note ?? '');
  // An answer read later (the first snapshot, another device of the same
  // account) brings its note into the field.
  const noteLue = actuelle?.note;
  useEffect(() => {
    if (noteLue !== undefined) setNote(noteLue);
  }, [noteLue, actuelle?.op_uuid]);
  const [envoi, setEnvoi] = useState<ReponseDisponibilite | null>(null);
  const [message, setMessage] = useState('');
  const repondre = async (reponse: ReponseDisponibilite): Promise<void> => {
    if (envoi) return;
    setEnvoi(reponse);
    setMessage('');
    try {
      const r = await acces.repondre({
        evenement_table: evenement.table,
        evenement_id: evenement.id,
        reponse,
        note,
      });
      setMessage(r.message);
    } finally {
      setEnvoi(null);
    }
  };
  return (
    <div className="kalvor-tuile-dispo-ligne" data-testid={`repondre-${evenement.id}`}>
      <h3>{evenement.titre}</h3>
      <p className="kalvor-muted" data-testid={`ma-reponse-${evenement.id}`}>
        {actuelle
          ? `Votre réponse : ${LIBELLES_REPONSE[actuelle.reponse]}${actuelle.note ? ` (${actuelle.note})` : ''}`
          : 'Pas encore de réponse.'}
      </p>
      <div className="kalvor-champ">
        <label htmlFor={`note-dispo-${evenement.id}`}>Note (facultative)</label>
        <input
          id={`note-dispo-${evenement.id}`}
          className="kalvor-input"
          data-testid={`note-dispo-${evenement.id}`}
          maxLength={NOTE_MAX_CARACTERES}
          value={note}
          onChange={(e) => setNote(e.target.value)}
        />
      </div>
      <div className="kalvor-accueil-actions">
        {REPONSES_DISPONIBILITE.map((r) => (
          <button
            key={r}
            type="button"
            className={actuelle?.reponse === r ? 'kalvor-btn kalvor-btn-primaire' : 'kalvor-btn'}
            aria-pressed={actuelle?.reponse === r}
            data-testid={`btn-dispo-${r}-${evenement.id}`}
            disabled={envoi !== null}
            onClick={() => void repondre(r)}
          >
            {envoi === r ? 'Envoi…' : LIBELLES_REPONSE[r]}
          </button>
        ))}
      </div>
      {message && (
        <p role="status" data-testid={`message-dispo-${evenement.id}`}>
          {message}
        </p>
      )}
    </div>
  );
}

export function ReponsesTelephone({ source }: { source: SourceFiches }) {
  const acces = source.disponibilites;
  const [etat, setEtat] = useState<{
    evenements: EvenementOuvert[];
    miennes: Map<string, Disponibilite>;
  } | null>(null);
  // The phone's source changes with every snapshot read: read again then.
  useEffect(() => {
    if (!acces) return;
    let actif = true;
    void (async () => {
      try {
        const [tables, lues] = await Promise.all([lireTablesEvenements(source), acces.lire()]);
        const miennes = new Map(
          lues.reponses
            .filter((d) => d.compte_id === lues.compteId)
            .map((d) => [`${d.evenement_table}:${d.evenement_id}`, d]),
        );
        if (actif)
          setEtat({ evenements: evenementsOuverts(tables, jourLocal(new Date())), miennes });
      } catch {
        if (actif) setEtat({ evenements: [], miennes: new Map() });
      }
    })();
    return () => {
      actif = false;
    };
  }, [source, acces]);
  if (!acces || !etat) return null;
  return (
    <section
      className="kalvor-carte kalvor-tuile-dispo"
      data-testid="carte-disponibilites-telephone"
    >
      <h2>Mes disponibilités</h2>
      {etat.evenements.length === 0 ? (
        <p className="kalvor-muted">Aucun match à disputer ni séance programmée à venir.</p>
      ) : (
        etat.evenements.map((e) => (
          <LigneReponse
            key={`${e.table}:${e.id}`}
            evenement={e}
            actuelle={etat.miennes.get(`${e.table}:${e.id}`)}
            acces={acces}
          />
        ))
      )}
    </section>
  );
}
