// Field errors of a form, one rule for every form: a check's verdict shows
// under each field it names, that field is outlined in red, and the message
// goes as soon as the field's value changes, so the user sees at once that
// the fix was taken. A new verdict starts afresh.
import { useState } from 'react';
import './erreurs-champs.css';

const AUCUNE_CLE: ReadonlySet<string> = new Set();

export interface ErreursChamps {
  /** The message still shown for this field, if any. */
  erreur(cle: string): string | undefined;
  /** To call on every change of a field's value. */
  changer(cle: string): void;
}

export function useErreursChamps(erreurs: Readonly<Record<string, string>>): ErreursChamps {
  // The keys changed since the verdict `erreurs`; a different verdict object
  // makes them stale, so no reset effect is needed.
  const [corriges, setCorriges] = useState({ erreurs, cles: AUCUNE_CLE });
  const cles = corriges.erreurs === erreurs ? corriges.cles : AUCUNE_CLE;
  return {
    erreur: (cle) => (cles.has(cle) ? undefined : erreurs[cle]),
    changer: (cle) => {
      if (erreurs[cle] && !cles.has(cle)) {
        setCorriges({ erreurs, cles: new Set(cles).add(cle) });
      }
    },
  };
}

/** The message under a field in error; `id` is what the box's aria-describedby names. */
export function MessageErreurChamp({ id, cle, texte }: { id: string; cle: string; texte: string }) {
  return (
    <p id={id} className="kalvor-champ-erreur" role="alert" data-testid={`erreur-${cle}`}>
      {texte}
    </p>
  );
}
