// Number reading and French number display shared by lists, forms and documents,
// so that the screen, the PDF and the printed page always agree.

/** The three space characters users (and the French locale) put inside numbers. */
const ESPACES_NOMBRE = /[ \u00a0\u202f]/g;

/** Reads a stored or typed value as a finite number, or null when it is not one. */
export function versNombre(valeur: unknown): number | null {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : null;
  if (typeof valeur === 'bigint') return versNombre(Number(valeur));
  if (typeof valeur !== 'string') return null;
  const texte = valeur.trim();
  if (texte === '') return null;
  const nombre = Number(texte);
  return Number.isFinite(nombre) ? nombre : null;
}

/** Removes the three kinds of spaces and reads the first comma as a decimal point. */
export function nettoyerTexteNombre(texte: string): string {
  return texte.replace(ESPACES_NOMBRE, '').replace(',', '.');
}

/** Groups a string of digits by three from the right with plain spaces. */
export function grouperParTrois(chiffres: string): string {
  return chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

/** Integer digits of a non-negative whole number, exact even beyond 2^53 and 1e21. */
function chiffresEntiers(entierPositif: number): string {
  return BigInt(entierPositif).toString();
}

/**
 * Rounds a non-negative number to `decimales` places, halves going up, working on its
 * shortest decimal writing so that 12.345 gives 12.35 as a person would expect.
 */
function arrondirPositif(valeur: number, decimales: number): number {
  // Beyond 1e15 a double carries no decimals left to round, and the shifted text
  // would switch to exponent form.
  if (decimales === 0 || valeur >= 1e15) return Math.round(valeur);
  const [mantisse, exposant] = valeur.toExponential().split('e');
  const decale = Math.round(Number(`${mantisse}e${Number(exposant) + decimales}`));
  return Number(`${decale}e-${decimales}`);
}

/**
 * French number format: decimal comma, groups of three digits with plain spaces,
 * at most `decimalesMax` decimals with the trailing zeros dropped (1234.5 → "1 234,5").
 * Anything that is not a number shows as 0.
 */
export function formaterNombreFr(valeur: unknown, decimalesMax = 0): string {
  const nombre = versNombre(valeur) ?? 0;
  const decimales = Math.max(0, Math.min(20, Math.trunc(decimalesMax)));
  const arrondi = arrondirPositif(Math.abs(nombre), decimales);
  if (arrondi === 0) return '0';
  const signe = nombre < 0 ? '-' : '';
  const entier = Math.trunc(arrondi);
  let fraction = '';
  if (decimales > 0 && arrondi < 1e21) {
    fraction = (arrondi.toFixed(decimales).split('.')[1] ?? '').replace(/0+$/, '');
  }
  const texteEntier = grouperParTrois(chiffresEntiers(entier));
  return `${signe}${texteEntier}${fraction === '' ? '' : `,${fraction}`}`;
}

/** The currency label printed after amounts; an empty one means the CFA franc. */
export function libelleDevise(devise: unknown): string {
  return typeof devise === 'string' && devise.trim() !== '' ? devise.trim() : 'FCFA';
}

/** Rounds to the unit with halves towards positive infinity (2.5 → 3, -2.5 → -2). */
export function arrondirMontant(valeur: unknown): number {
  const arrondi = Math.round(versNombre(valeur) ?? 0);
  return arrondi === 0 ? 0 : arrondi;
}

/** "1 500 FCFA", "-25 000 FCFA"; a value that is not a number counts 0. */
export function formaterMontant(valeur: unknown, devise: string = 'FCFA'): string {
  const arrondi = arrondirMontant(valeur);
  const signe = arrondi < 0 ? '-' : '';
  return `${signe}${grouperParTrois(chiffresEntiers(Math.abs(arrondi)))} ${libelleDevise(devise)}`;
}

/**
 * Text of a number input box. While the box has the focus the raw text is left alone,
 * so the caret never jumps; otherwise decimals keep up to 4 places and the other
 * numeric types show their integer part grouped by three.
 */
export function formaterNombreSaisie(valeur: unknown, type: string, enEdition: boolean): string {
  if (valeur === null || valeur === undefined) return '';
  const brut = String(valeur);
  if (brut.trim() === '') return '';
  if (enEdition) return brut;
  const nombre = versNombre(valeur);
  if (nombre === null) return brut;
  if (type === 'decimal') return formaterNombreFr(nombre, 4);
  const entier = Math.trunc(nombre);
  if (entier === 0) return '0';
  const signe = entier < 0 ? '-' : '';
  return `${signe}${grouperParTrois(chiffresEntiers(Math.abs(entier)))}`;
}

/**
 * Reads what the user typed in a number box: spaces dropped, the first comma taken as
 * the decimal point, every other stray character dropped. Returns '' when nothing
 * usable remains, so the form stores an empty value rather than 0 or NaN.
 */
export function lireNombreSaisie(texte: unknown, decimalesAutorisees: boolean): number | '' {
  if (texte === null || texte === undefined) return '';
  const nettoye = nettoyerTexteNombre(String(texte));
  const garde = nettoye.replace(decimalesAutorisees ? /[^0-9.-]/g : /[^0-9-]/g, '');
  if (garde === '' || garde === '-' || garde === '.' || garde === '-.') return '';
  const nombre = Number(garde);
  return Number.isFinite(nombre) ? nombre : '';
}
