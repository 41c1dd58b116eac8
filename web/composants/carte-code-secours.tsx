// The owner's recovery code, shown once: after creation, after a recovery
// and after a renewal in the settings. It can go to paper before it goes.
import { useState } from 'react';
import {
  construireDocumentCodeSecours,
  enregistrerPdf,
  imprimerDocument,
  nomFichierCodeSecours,
} from '../documents';
import { texteErreur } from '../bridge';
import type { Structure } from '../types';
import './carte-code-secours.css';

export interface ProprietesCodeSecours {
  code: string;
  identifiant: string;
  structure: Structure;
  /** Ends the step: the code has been noted. */
  surNote: () => void;
}

export function CarteCodeSecours({ code, identifiant, structure, surNote }: ProprietesCodeSecours) {
  const [statut, setStatut] = useState('');
  const [enCours, setEnCours] = useState(false);
  const document = () => construireDocumentCodeSecours({ structure, identifiant, code });
  const executer = async (action: () => Promise<string>): Promise<void> => {
    setEnCours(true);
    try {
      setStatut(await action());
    } catch (erreur) {
      setStatut(`Document du code de secours impossible : ${texteErreur(erreur)}`);
    } finally {
      setEnCours(false);
    }
  };
  return (
    <section
      className="kalvor-code-secours"
      data-testid="carte-code-secours"
      aria-labelledby="titre-code-secours"
    >
      <h2 id="titre-code-secours">Votre code de secours</h2>
      <p>
        Il permet de définir un nouveau code PIN si vous oubliez le vôtre. Notez-le ou
        enregistrez-le maintenant : il ne sera plus affiché.
      </p>
      <p className="kalvor-code-secours-valeur" data-testid="code-secours">
        {code}
      </p>
      <div className="kalvor-code-secours-actions">
        <button
          type="button"
          className="kalvor-btn"
          data-testid="btn-pdf-code-secours"
          disabled={enCours}
          onClick={() =>
            void executer(async () => {
              const r = await enregistrerPdf(document(), nomFichierCodeSecours(), false);
              if (!r.ok) return r.message || "Le PDF du code de secours n'a pas été enregistré.";
              return r.chemin
                ? `Code de secours enregistré en PDF : ${r.chemin}`
                : r.message || 'Code de secours enregistré en PDF.';
            })
          }
        >
          Enregistrer en PDF A4
        </button>
        <button
          type="button"
          className="kalvor-btn"
          data-testid="btn-imprimer-code-secours"
          disabled={enCours}
          onClick={() =>
            void executer(async () => {
              const r = await imprimerDocument(document());
              return (
                r.message || (r.ok ? 'Impression lancée.' : "L'impression n'a pas pu être lancée.")
              );
            })
          }
        >
          Imprimer
        </button>
        <button
          type="button"
          className="kalvor-btn kalvor-btn-primaire"
          data-testid="btn-code-secours-note"
          onClick={surNote}
        >
          J'ai noté mon code de secours
        </button>
      </div>
      {statut && (
        <p className="kalvor-code-secours-statut" role="status" data-testid="statut-code-secours">
          {statut}
        </p>
      )}
    </section>
  );
}
