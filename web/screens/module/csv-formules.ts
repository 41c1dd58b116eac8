// A spreadsheet opening a CSV runs any cell that begins like a formula: a name
// typed by a teammate as =HYPERLINK(...) would become a live link in the
// coach's sheet. Such cells are written behind a single quote, the mark
// spreadsheets read as "this is text", and the reader takes it off again.
//
// Quotes and spaces before the formula sign count as part of the danger, so
// that a text which itself begins with a quote is guarded too: the guard is
// then added to exactly the texts it must later be taken off, and reading
// gives back every exported text unchanged.
const DEBUT_FORMULE = /^['\u0020\u00a0]*[=+\-@\t\r]/;
const DEBUT_PROTEGE = /^'['\u0020\u00a0]*[=+\-@\t\r]/;

export const MARQUE_TEXTE = "'";

// The first character settles most texts without a pattern match, which
// keeps a large export cheap: a sign is guarded at once, a quote or a space
// may stand before one and is looked at further, anything else is safe.
export function protegerCellule(texte: string): string {
  switch (texte.charCodeAt(0)) {
    case 0x3d: // =
    case 0x2b: // +
    case 0x2d: // -
    case 0x40: // @
    case 0x09: // tab
    case 0x0d: // carriage return
      return MARQUE_TEXTE + texte;
    case 0x27: // '
    case 0x20: // space
    case 0xa0: // no-break space
      return DEBUT_FORMULE.test(texte) ? MARQUE_TEXTE + texte : texte;
    default:
      return texte;
  }
}

export function retirerProtection(texte: string): string {
  return DEBUT_PROTEGE.test(texte) ? texte.slice(1) : texte;
}
