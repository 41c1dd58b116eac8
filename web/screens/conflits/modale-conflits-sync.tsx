// The conflict dialog: shown while the shell's conflict queue is not empty,
// it compares the first entry's two versions field by field and carries out
// the user's choice. "Reporter", Escape and Back drop every pending
// conflict without touching the data.
import { useRef, useState } from 'react';
import {
  libelleSourceConflit,
  lignesComparaison,
  nomModuleConflit,
  resoudreConflit,
  titreConflits,
  versionDe,
  type ChoixConflit,
  type FileConflits,
  type ResolveurConflitWifi,
} from '../../backup';
import { Icone, useFermeture, usePiegeFocus } from '../../composants';
import type { ConflitSync } from '../../types';
import './modale-conflits-sync.css';

export interface ProprietesModaleConflits {
  file: FileConflits;
  /** The queue as last seen by the shell; the dialog shows its first entry. */
  liste: readonly ConflitSync[];
  utilisateur: string;
  /** The collaborator session on a collaborator device, null on the principal device. */
  sessionWifi: ResolveurConflitWifi | null;
  /** A settled conflict's message and a failure's text. */
  surMessage: (message: string) => void;
  /** Records changed: the shell recounts. */
  surResolution: () => void;
}

export function ModaleConflitsSync(props: ProprietesModaleConflits) {
  const { file, liste } = props;
  const [enCours, setEnCours] = useState(false);
  const conflit = liste[0];
  useFermeture(conflit !== undefined, () => file.reporter());
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, conflit !== undefined);
  if (!conflit) return null;

  const choisir = async (choix: ChoixConflit): Promise<void> => {
    setEnCours(true);
    try {
      const r = await resoudreConflit(file, choix, {
        utilisateur: props.utilisateur,
        sessionWifi: props.sessionWifi,
      });
      if (r.message) props.surMessage(r.message);
      if (r.ok) props.surResolution();
    } finally {
      setEnCours(false);
    }
  };

  return (
    <div className="kalvor-modal-fond">
      <div
        ref={boite}
        className="kalvor-modal kalvor-modal-conflits"
        role="dialog"
        aria-modal="true"
        aria-label="Résolution de conflit de synchronisation"
        data-testid="modal-conflits-sync"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            file.reporter();
          }
        }}
      >
        <div className="kalvor-conflits-entete">
          <h2 data-testid="titre-conflits-sync">{titreConflits(liste.length)}</h2>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid="conflit-reporter"
            onClick={() => file.reporter()}
          >
            <Icone nom="fermer" />
            Reporter
          </button>
        </div>
        <p>
          Module : {nomModuleConflit(conflit)} · Fiche <code>{conflit.id.slice(0, 12)}</code> ·{' '}
          <span className="kalvor-badge kalvor-badge-orange">{libelleSourceConflit(conflit)}</span>
        </p>
        <p>
          Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous
          et choisissez la version à conserver : aucune donnée n&apos;est écrasée silencieusement.
        </p>
        <div className="kalvor-tableau-cadre">
          <table className="kalvor-tableau" data-testid="table-conflit-champs">
            <thead>
              <tr>
                <th>Champ</th>
                <th>
                  {conflit.supprimee === 'local'
                    ? 'Ma version locale (supprimée)'
                    : `Ma version locale (v${versionDe(conflit.local)})`}
                </th>
                <th>
                  {conflit.supprimee === 'distant'
                    ? 'Version distante / Maître (supprimée)'
                    : `Version distante / Maître (v${versionDe(conflit.distant)})`}
                </th>
              </tr>
            </thead>
            <tbody>
              {lignesComparaison(conflit).map((l) => (
                <tr
                  key={l.cle}
                  className={l.differe ? 'kalvor-conflit-difference' : undefined}
                  data-difference={l.differe ? 'oui' : undefined}
                >
                  <td>{l.libelle}</td>
                  <td>{l.local}</td>
                  <td>{l.distant}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <div className="kalvor-modal-actions">
          <button
            type="button"
            className="kalvor-btn"
            data-testid="conflit-prendre-distant"
            disabled={enCours}
            onClick={() => void choisir('distant')}
          >
            Prendre la version distante
          </button>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="conflit-garder-local"
            disabled={enCours}
            onClick={() => void choisir('local')}
          >
            Garder ma version locale
          </button>
        </div>
      </div>
    </div>
  );
}
