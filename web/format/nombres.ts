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

/**
 * Longest number a box accepts, in digits: every whole number up to 15 digits
 * is exact in a double, so what is stored is what was typed.
 */
export const CHIFFRES_MAX_SAISIE = 15;

/** Currency words people paste after an amount; they carry no value of their own. */
const DEVISE_FINALE = /(?:F?CFA|XAF|XOF|CDF|F)$/i;

/**
 * What a number box reads from its text. "ok": the number (or '' for nothing).
 * "incomplet": a separator still waiting for its digits ("75." while typing
 * "75.000"); "erreur": a text that is no number of this kind. The last two
 * carry a French message, and the box never stores a different number instead.
 */
export type LectureSaisieNombre =
  { etat: 'ok'; valeur: number | '' } | { etat: 'incomplet' | 'erreur'; message: string };

export function analyserSaisieNombre(
  texte: string,
  decimalesAutorisees: boolean,
  /** A number of the field's own kind, for the messages: an amount, a count of goals. */
  exemple = 75000,
): LectureSaisieNombre {
  const compact = texte.replace(ESPACES_NOMBRE, '').replace(DEVISE_FINALE, '');
  if (compact === '' || compact === '-') return { etat: 'ok', valeur: '' };
  const intrus = /[^0-9.,-]/.exec(compact);
  if (intrus) {
    return {
      etat: 'erreur',
      message: `Caractère « ${intrus[0]} » refusé : saisissez des chiffres uniquement (ex. ${formaterNombreFr(exemple, 0)}).`,
    };
  }
  if (compact.lastIndexOf('-') > 0) {
    return { etat: 'erreur', message: 'Le signe « - » se place seulement au début du nombre.' };
  }
  const signe = compact.startsWith('-') ? '-' : '';
  const corps = signe ? compact.slice(1) : compact;
  let entier = corps;
  let decimales = '';
  if (/[.,]/.test(corps)) {
    const separateurs = corps.replace(/[0-9]/g, '');
    // "75.000" or "1,234,567": the French-speaking habit of grouping thousands.
    if (/^\d{1,3}([.,]\d{3})+$/.test(corps) && new Set(separateurs).size === 1) {
      entier = corps.replace(/[.,]/g, '');
    } else if (/^\d*[.,]\d*$/.test(corps)) {
      [entier, decimales] = corps.split(/[.,]/);
      if (!decimalesAutorisees) {
        // "75." or "75.0" may still become "75.000".
        if (entier !== '' && decimales.length < 3) {
          return { etat: 'incomplet', message: 'Nombre entier attendu : pas de décimales.' };
        }
        return { etat: 'erreur', message: 'Nombre entier attendu : pas de décimales.' };
      }
      if (entier === '' && decimales === '') return { etat: 'ok', valeur: '' };
    } else {
      return {
        etat: 'erreur',
        message: `Séparateurs mal placés : saisissez le nombre sans point ni virgule (ex. ${exemple}).`,
      };
    }
  }
  if (entier.replace(/^0+(?=\d)/, '').length + decimales.length > CHIFFRES_MAX_SAISIE) {
    return {
      etat: 'erreur',
      message: `Nombre trop long : ${CHIFFRES_MAX_SAISIE} chiffres au plus.`,
    };
  }
  const nombre = Number(`${signe}${entier || '0'}${decimales ? `.${decimales}` : ''}`);
  // "-0" is zero: no negative sign survives on a zero amount.
  return { etat: 'ok', valeur: nombre === 0 ? 0 : nombre };
}
