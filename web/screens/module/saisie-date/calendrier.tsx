// The calendar popover's parts drawn apart from the entry's logic: the icon
// of its button and the month, year and decade header.
import type { Dispatch, SetStateAction } from 'react';
import {
  ANNEE_MAX_CALENDRIER,
  ANNEE_MIN_CALENDRIER,
  decalerAnnee,
  MOIS_FR,
  PAS_DECENNIE_ANNEES,
} from './regles-date';

const ANNEES_CALENDRIER = Array.from(
  { length: ANNEE_MAX_CALENDRIER - ANNEE_MIN_CALENDRIER + 1 },
  (_, i) => ANNEE_MIN_CALENDRIER + i,
);

/** Drawn inline in the text colour, so it follows the theme and needs no file. */
export function IconeCalendrier() {
  return (
    <svg
      className="kalvor-saisie-date-icone"
      viewBox="0 0 24 24"
      width="20"
      height="20"
      aria-hidden="true"
      focusable="false"
    >
      <g fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round">
        <rect x="3.5" y="5" width="17" height="15.5" rx="2.5" />
        <path d="M3.5 10h17M8 3v4M16 3v4" />
        <path d="M8 14h.01M12 14h.01M16 14h.01M8 17.5h.01M12 17.5h.01" strokeWidth="2.6" />
      </g>
    </svg>
  );
}

/** The month and year shown by the calendar grid. */
export interface VueCalendrier {
  mois: number;
  annee: number;
}

export function EnteteCalendrier({
  cle,
  vue,
  setVue,
}: {
  cle: string;
  vue: VueCalendrier;
  setVue: Dispatch<SetStateAction<VueCalendrier>>;
}) {
  return (
    <div className="kalvor-cal-entete">
      <button
        type="button"
        className="kalvor-cal-decennie"
        data-testid={`cal-decennie-moins-${cle}`}
        title="Reculer de 10 ans"
        onClick={() =>
          setVue((v) => ({ ...v, annee: decalerAnnee(v.annee, -PAS_DECENNIE_ANNEES) }))
        }
      >
        -10a
      </button>
      <select
        className="kalvor-cal-mois"
        data-testid={`cal-mois-${cle}`}
        aria-label="Mois"
        value={vue.mois}
        onChange={(e) => setVue((v) => ({ ...v, mois: Number(e.target.value) }))}
      >
        {MOIS_FR.map((nom, i) => (
          <option key={nom} value={i + 1}>
            {nom}
          </option>
        ))}
      </select>
      <select
        className="kalvor-cal-annee"
        data-testid={`cal-annee-${cle}`}
        aria-label="Année"
        value={vue.annee}
        onChange={(e) => setVue((v) => ({ ...v, annee: Number(e.target.value) }))}
      >
        {ANNEES_CALENDRIER.map((annee) => (
          <option key={annee} value={annee}>
            {annee}
          </option>
        ))}
      </select>
      <button
        type="button"
        className="kalvor-cal-decennie"
        data-testid={`cal-decennie-plus-${cle}`}
        title="Avancer de 10 ans"
        onClick={() => setVue((v) => ({ ...v, annee: decalerAnnee(v.annee, PAS_DECENNIE_ANNEES) }))}
      >
        +10a
      </button>
    </div>
  );
}
