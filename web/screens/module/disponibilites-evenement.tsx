// Teammates' answers for one match or session, as counts and names: on the
// record sheet here, and on the home tile through the same list.
import { useEffect, useState } from 'react';
import {
  EVENEMENTS_OUVERTS,
  LIBELLES_REPONSE,
  lireVueDisponibilites,
  REPONSES_DISPONIBILITE,
  resumeEvenement,
  surveillerTables,
  TABLES_VUE_DISPONIBILITES,
  type ResumeDisponibilites,
  type VueDisponibilites,
} from '../../core';
import './disponibilites.css';

/**
 * The local store's answers with what names them, read again whenever the
 * answers, the accounts, the links or the players change (a phone's answer
 * applied by the sharing cycle included). Null until the first read.
 */
export function useVueDisponibilites(): VueDisponibilites | null {
  const [vue, setVue] = useState<VueDisponibilites | null>(null);
  useEffect(() => {
    let actif = true;
    const lire = (): void => {
      lireVueDisponibilites()
        .then((v) => {
          if (actif) setVue(v);
        })
        .catch(() => undefined);
    };
    lire();
    const arreter = surveillerTables(TABLES_VUE_DISPONIBILITES, lire);
    return () => {
      actif = false;
      arreter();
    };
  }, []);
  return vue;
}

/** "2 présents · 1 absent · 0 incertain". */
export function texteComptes(resume: ResumeDisponibilites): string {
  const n = (r: keyof ResumeDisponibilites, un: string, plusieurs: string) =>
    `${resume[r].length} ${resume[r].length > 1 ? plusieurs : un}`;
  return [
    n('present', 'présent', 'présents'),
    n('absent', 'absent', 'absents'),
    n('incertain', 'incertain', 'incertains'),
  ].join(' · ');
}

export function ListeReponses({
  resume,
  testId,
}: {
  resume: ResumeDisponibilites;
  testId: string;
}) {
  return (
    <div className="kalvor-dispo-liste" data-testid={testId}>
      <p className="kalvor-dispo-comptes" data-testid={`${testId}-comptes`}>
        {texteComptes(resume)}
      </p>
      {REPONSES_DISPONIBILITE.map((r) =>
        resume[r].length === 0 ? null : (
          <p key={r} className="kalvor-dispo-noms" data-testid={`${testId}-${r}`}>
            <span className={`kalvor-dispo-puce kalvor-dispo-${r}`}>{LIBELLES_REPONSE[r]}</span>{' '}
            {resume[r].map((p) => (p.note ? `${p.nom} (${p.note})` : p.nom)).join(', ')}
          </p>
        ),
      )}
    </div>
  );
}

/** The sheet's section; nothing for records other than matches and sessions. */
export function DisponibilitesEvenement({ table, id }: { table: string; id: string }) {
  const vue = useVueDisponibilites();
  if (!EVENEMENTS_OUVERTS[table]) return null;
  return (
    <section className="kalvor-dispo-fiche" data-testid="disponibilites-fiche">
      <h3>Disponibilités des coéquipiers</h3>
      {vue ? (
        <ListeReponses resume={resumeEvenement(vue, table, id)} testId="dispo-fiche" />
      ) : (
        <p className="kalvor-muted">Lecture des réponses…</p>
      )}
    </section>
  );
}
