// The one KPI card of every screen: its label, then its value. The value
// (an amount with its currency, a count) stays on one line; its size shrinks
// with the card on a phone instead of breaking "22 000" from "FCFA".
import type { CSSProperties } from 'react';
import './carte-indicateur.css';

export interface ProprietesCarteIndicateur {
  libelle: string;
  /** Already formatted (formaterMontant for amounts). */
  valeur: string | number;
  testIdCarte?: string;
  testIdValeur?: string;
}

export function CarteIndicateur({
  libelle,
  valeur,
  testIdCarte,
  testIdValeur,
}: ProprietesCarteIndicateur) {
  const texte = String(valeur);
  // The character count lets the style fit the text to the card's width.
  const style = { '--kalvor-kpi-caracteres': Math.max(texte.length, 1) } as CSSProperties;
  return (
    <div className="kalvor-carte kalvor-kpi" data-testid={testIdCarte}>
      <div className="kalvor-kpi-libelle">{libelle}</div>
      <div className="kalvor-kpi-valeur" data-testid={testIdValeur} style={style}>
        {texte}
      </div>
    </div>
  );
}
