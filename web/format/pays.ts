// The countries the application is sold in, with their dialling code and currency.
// The order is the order of every country list on screen.

export interface Pays {
  readonly nom: string;
  readonly code: string;
  readonly indicatif: string;
  /** ISO currency code. */
  readonly devise: string;
  /** The word printed after amounts. */
  readonly deviseAffichee: string;
}

function pays(
  nom: string,
  code: string,
  indicatif: string,
  devise: string,
  deviseAffichee: string,
): Pays {
  return Object.freeze({ nom, code, indicatif, devise, deviseAffichee });
}

export const PAYS: readonly Pays[] = Object.freeze([
  pays('Cameroun', 'CM', '+237', 'XAF', 'FCFA'),
  pays('République centrafricaine', 'CF', '+236', 'XAF', 'FCFA'),
  pays('République du Congo', 'CG', '+242', 'XAF', 'FCFA'),
  pays('Gabon', 'GA', '+241', 'XAF', 'FCFA'),
  pays('Tchad', 'TD', '+235', 'XAF', 'FCFA'),
  pays('Bénin', 'BJ', '+229', 'XOF', 'FCFA'),
  pays('Burkina Faso', 'BF', '+226', 'XOF', 'FCFA'),
  pays("Côte d'Ivoire", 'CI', '+225', 'XOF', 'FCFA'),
  pays('Mali', 'ML', '+223', 'XOF', 'FCFA'),
  pays('Niger', 'NE', '+227', 'XOF', 'FCFA'),
  pays('Sénégal', 'SN', '+221', 'XOF', 'FCFA'),
  pays('Togo', 'TG', '+228', 'XOF', 'FCFA'),
  pays('République démocratique du Congo', 'CD', '+243', 'CDF', 'CDF'),
]);

/** Default country when a stored code is unknown or missing. */
export const CODE_PAYS_DEFAUT = 'CG';

/** The country of a code (case and spaces ignored); an unknown code gives the Congo. */
export function paysParCode(code: unknown): Pays {
  const cherche = typeof code === 'string' ? code.trim().toUpperCase() : '';
  return (
    PAYS.find((p) => p.code === cherche) ?? (PAYS.find((p) => p.code === CODE_PAYS_DEFAUT) as Pays)
  );
}
