// Guards on values that come from outside the code's own types (a file, a
// host's answer, a stored record from an older version).

export type Objet = Record<string, unknown>;

/** A plain record to read members from: not null, not an array. */
export function estObjet(valeur: unknown): valeur is Objet {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}
