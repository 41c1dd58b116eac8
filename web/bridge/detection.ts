// Finds which host the page runs in. Detection is redone at every call
// because a host may inject its objects after the page started.
import { estObjet } from './reponses';

export { texteErreur } from '../commun';

export interface HoteBureau {
  invoke(commande: string, argumentsCommande?: Record<string, unknown>): Promise<unknown>;
  /** The host's same-origin HTTP command route, when it is reached over HTTP. */
  route?: string;
}

/** The mobile host's plugin: every member is checked before use. */
export type PluginMobile = Record<string, unknown>;

export type Plateforme = 'android' | 'windows' | 'web';

type FenetreHote = {
  __KALVOR_HOTE__?: unknown;
  Capacitor?: unknown;
};

function fenetre(): FenetreHote | null {
  return typeof window === 'undefined' ? null : (window as unknown as FenetreHote);
}

function avecInvoke(candidat: unknown): HoteBureau | null {
  const invoke = estObjet(candidat) ? candidat.invoke : undefined;
  if (typeof invoke !== 'function') return null;
  const route = estObjet(candidat) ? candidat.route : undefined;
  return {
    invoke: (c, a) => Promise.resolve(invoke.call(candidat, c, a ?? {}) as unknown),
    // Only a path on the page's own origin.
    ...(typeof route === 'string' && /^\/[^/\\]/.test(route) ? { route } : {}),
  };
}

export function hoteBureau(): HoteBureau | null {
  const f = fenetre();
  if (!f) return null;
  // Both transports (window message handler, loopback HTTP) install this one global.
  return avecInvoke(f.__KALVOR_HOTE__);
}

export function hoteMobile(): PluginMobile | null {
  const runtime = fenetre()?.Capacitor;
  if (!estObjet(runtime)) return null;
  try {
    const natif = runtime.isNativePlatform;
    if (typeof natif !== 'function') return null;
    if (natif.call(runtime) !== true) return null;
  } catch {
    return null;
  }
  const plugins = runtime.Plugins;
  const plugin = estObjet(plugins) ? plugins.KalvorNative : undefined;
  return estObjet(plugin) ? plugin : null;
}

export function hotePresent(): boolean {
  return hoteMobile() !== null || hoteBureau() !== null;
}

export function plateformeHote(): Plateforme {
  if (hoteMobile()) return 'android';
  if (hoteBureau()) return 'windows';
  return 'web';
}

/** Calls a plugin method when it exists; `undefined` means the plugin lacks it. */
export function methodeMobile(
  plugin: PluginMobile,
  nom: string,
): ((argumentsAppel?: Record<string, unknown>) => Promise<unknown>) | undefined {
  const methode = plugin[nom];
  if (typeof methode !== 'function') return undefined;
  return (a) => Promise.resolve(methode.call(plugin, a) as unknown);
}
