// The one ladder every host service climbs: the desktop host when present,
// else the mobile host when it offers the method, else what the browser can
// do. Each host answer goes through the rung's reader, which checks it.
import { hoteBureau, hoteMobile, methodeMobile, type PluginMobile } from './detection';
import { invoquerHorsFil } from './hors-fil';
import { signalerHoteInjoignable } from './hote-ferme';

export type VoieHote = 'bureau' | 'mobile';

type Arguments = Record<string, unknown>;

export interface EchelonBureau<T> {
  commande: string;
  arguments?: Arguments | (() => Promise<Arguments>);
  lire: (reponse: unknown) => T;
  /** Wraps the call, e.g. to ask the host for its progress meanwhile. */
  autour?: (appel: () => Promise<T>) => Promise<T>;
  /** Made from a worker when the host is reached over HTTP: for calls a timer repeats. */
  horsFil?: boolean;
}

export interface EchelonMobile<T> {
  methode: string;
  arguments?: Arguments | (() => Promise<Arguments>);
  lire: (reponse: unknown) => T;
  /** Wraps the call, e.g. to listen to the plugin's events meanwhile. */
  autour?: (plugin: PluginMobile, appel: () => Promise<T>) => Promise<T>;
}

export interface Echelle<T> {
  bureau?: EchelonBureau<T>;
  mobile?: EchelonMobile<T>;
  /** Without any host offering the service. */
  navigateur: () => T | Promise<T>;
  /**
   * What a failing host call (refusal, thrown error, invalid answer) gives.
   * 'suivant' moves on to the next rung; absent, the error propagates.
   */
  echec?: ((erreur: unknown, voie: VoieHote) => T | Promise<T>) | 'suivant';
}

async function argumentsDe(a: EchelonBureau<unknown>['arguments']): Promise<Arguments> {
  if (typeof a === 'function') return await a();
  return a ?? {};
}

export async function appelerHote<T>(echelle: Echelle<T>): Promise<T> {
  const { echec } = echelle;
  const surEchec = async (erreur: unknown, voie: VoieHote): Promise<{ valeur: T } | null> => {
    if (echec === 'suivant') return null;
    if (!echec) throw erreur;
    return { valeur: await echec(erreur, voie) };
  };

  const bureau = echelle.bureau && hoteBureau();
  if (bureau && echelle.bureau) {
    const { commande, arguments: a, lire, autour, horsFil } = echelle.bureau;
    const appel = async () => {
      const args = await argumentsDe(a);
      return lire(
        await (horsFil ? invoquerHorsFil(bureau, commande, args) : bureau.invoke(commande, args)),
      );
    };
    try {
      return autour ? await autour(appel) : await appel();
    } catch (erreur) {
      signalerHoteInjoignable(erreur);
      const r = await surEchec(erreur, 'bureau');
      if (r) return r.valeur;
    }
  }

  const plugin = echelle.mobile && hoteMobile();
  const methode = plugin && echelle.mobile && methodeMobile(plugin, echelle.mobile.methode);
  if (plugin && methode && echelle.mobile) {
    const { arguments: a, lire, autour } = echelle.mobile;
    const appel = async () => lire(await methode(await argumentsDe(a)));
    try {
      return autour ? await autour(plugin, appel) : await appel();
    } catch (erreur) {
      const r = await surEchec(erreur, 'mobile');
      if (r) return r.valeur;
    }
  }

  return await echelle.navigateur();
}

/** Whether the mobile host offers `methode` (a capability check, no call). */
export function mobileOffre(methode: string): boolean {
  const plugin = hoteMobile();
  return Boolean(plugin && methodeMobile(plugin, methode));
}
