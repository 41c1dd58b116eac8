// Result records shared by several host services: a service that can fail
// answers `ok: false` with a French message rather than throwing.
import { estObjet } from './reponses';

export interface ResultatSimple {
  ok: boolean;
  message: string;
}

/** A listener handle as the mobile host's plugins return it. */
export type PoigneeEcoute = { remove(): unknown };

export function estPoignee(valeur: unknown): valeur is PoigneeEcoute {
  return estObjet(valeur) && typeof valeur.remove === 'function';
}
