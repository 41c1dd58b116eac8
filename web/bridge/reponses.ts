// Checks on what a host answers. A host is a separate program (and on a
// phone, separately updated), so its answers are read like outside input:
// a missing member takes its default, a member of the wrong kind makes the
// whole answer invalid rather than flowing on as a lie about its type.
import { estObjet, type Objet } from '../commun';

/** A host answer that does not have the expected shape. */
export class ReponseHoteInvalide extends Error {
  constructor(detail: string) {
    super(`réponse inattendue de l'hôte (${detail})`);
    this.name = 'ReponseHoteInvalide';
  }
}

export { estObjet, type Objet } from '../commun';

/** The desktop host may answer a JSON text where an object is meant. */
export function lireJson(valeur: unknown): unknown {
  if (typeof valeur !== 'string') return valeur;
  try {
    return JSON.parse(valeur) as unknown;
  } catch {
    throw new ReponseHoteInvalide('JSON illisible');
  }
}

/** Mobile Wi-Fi calls answer {json: text}; the desktop answers the object or its text. */
export function lireJsonEnveloppe(valeur: unknown): unknown {
  if (estObjet(valeur) && typeof valeur.json === 'string') return lireJson(valeur.json);
  return lireJson(valeur);
}

/** An object answer; `null` and `undefined` count as an empty object. */
export function objetReponse(valeur: unknown): Objet {
  if (valeur === null || valeur === undefined) return {};
  if (!estObjet(valeur)) throw new ReponseHoteInvalide(`objet attendu, reçu ${typeDe(valeur)}`);
  return valeur;
}

function typeDe(valeur: unknown): string {
  if (valeur === null) return 'null';
  return Array.isArray(valeur) ? 'liste' : typeof valeur;
}

function membre<T>(
  o: Objet,
  cle: string,
  attendu: string,
  accepte: (v: unknown) => v is T,
  defaut: T,
): T {
  const v = o[cle];
  if (v === undefined || v === null) return defaut;
  if (!accepte(v)) throw new ReponseHoteInvalide(`« ${cle} » : ${attendu} attendu`);
  return v;
}

const estTexte = (v: unknown): v is string => typeof v === 'string';
const estNombre = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const estBooleen = (v: unknown): v is boolean => typeof v === 'boolean';
const estListe = (v: unknown): v is unknown[] => Array.isArray(v);

export function texte(o: Objet, cle: string, defaut = ''): string {
  return membre(o, cle, 'texte', estTexte, defaut);
}
export function texteOptionnel(o: Objet, cle: string): string | undefined {
  return membre<string | undefined>(o, cle, 'texte', estTexte, undefined);
}
export function nombre(o: Objet, cle: string, defaut = 0): number {
  return membre(o, cle, 'nombre', estNombre, defaut);
}
export function booleen(o: Objet, cle: string, defaut = false): boolean {
  return membre(o, cle, 'booléen', estBooleen, defaut);
}
export function liste(o: Objet, cle: string): unknown[] {
  return membre(o, cle, 'liste', estListe, []);
}

/** A non-empty text answer, such as a saved file's path. */
export function texteNonVide(valeur: unknown, quoi: string): string {
  if (typeof valeur !== 'string' || valeur === '') throw new ReponseHoteInvalide(`${quoi} absent`);
  return valeur;
}
