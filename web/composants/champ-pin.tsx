// A hidden six-digit PIN field, as the owner wizard, the recovery screen and
// the settings ask for one: digits only, a numeric keyboard on phones.
import type { InputHTMLAttributes, ReactNode } from 'react';
import { LONGUEUR_PIN, nettoyerPin } from '../security';

export interface ProprietesChampPin {
  id: string;
  libelle: string;
  valeur: string;
  surChangement: (pin: string) => void;
  /** "new-password" for a PIN being chosen, "current-password" for one being proved. */
  autoComplete?: 'new-password' | 'current-password';
  /** Error attributes (aria-invalid, aria-describedby) of a refused entry. */
  attributs?: InputHTMLAttributes<HTMLInputElement>;
  /** The field's error message, under it. */
  children?: ReactNode;
}

export function ChampPin(p: ProprietesChampPin) {
  return (
    <div className="kalvor-champ">
      <label htmlFor={p.id}>{p.libelle}</label>
      <input
        id={p.id}
        data-testid={p.id}
        className="kalvor-input"
        type="password"
        inputMode="numeric"
        pattern="[0-9]*"
        autoComplete={p.autoComplete ?? 'new-password'}
        maxLength={LONGUEUR_PIN}
        value={p.valeur}
        {...p.attributs}
        onChange={(e) => p.surChangement(nettoyerPin(e.target.value))}
      />
      {p.children}
    </div>
  );
}
