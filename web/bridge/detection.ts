// Finds which host the page runs in. Detection is redone at every call
// because a host may inject its objects after the page started.

export interface HoteBureau {
  invoke(commande: string, argumentsCommande?: Record<string, unknown>): Promise<unknown>;
}

/** The mobile host's plugin: every method is optional, the bridge checks each one. */
export type PluginMobile = Record<string, unknown> & {
  addListener?: (
    evenement: string,
    rappel: (donnees: unknown) => void,
  ) => Promise<{ remove(): Promise<void> | void }> | { remove(): Promise<void> | void };
};

export type Plateforme = 'android' | 'windows' | 'web';

type FenetreHote = {
  __KALVOR_HOTE__?: unknown;
  Capacitor?: unknown;
};

function fenetre(): FenetreHote | null {
  return typeof window === 'undefined' ? null : (window as unknown as FenetreHote);
}

function avecInvoke(candidat: unknown): HoteBureau | null {
  if (candidat && typeof candidat === 'object') {
    const invoke = (candidat as { invoke?: unknown }).invoke;
    if (typeof invoke === 'function') {
      return { invoke: (c, a) => Promise.resolve(invoke.call(candidat, c, a ?? {})) };
    }
  }
  return null;
}

export function hoteBureau(): HoteBureau | null {
  const f = fenetre();
  if (!f) return null;
  // Both transports (window message handler, loopback HTTP) install this one global.
  return avecInvoke(f.__KALVOR_HOTE__);
}

export function hoteMobile(): PluginMobile | null {
  const f = fenetre();
  const runtime = f?.Capacitor as
    { isNativePlatform?: unknown; Plugins?: Record<string, unknown> } | undefined;
  if (!runtime || typeof runtime !== 'object') return null;
  try {
    if (typeof runtime.isNativePlatform !== 'function') return null;
    if ((runtime.isNativePlatform as () => unknown).call(runtime) !== true) return null;
  } catch {
    return null;
  }
  const plugin = runtime.Plugins?.KalvorNative;
  return plugin && typeof plugin === 'object' ? (plugin as PluginMobile) : null;
}

export function hotePresent(): boolean {
  return hoteMobile() !== null || hoteBureau() !== null;
}

export function plateformeHote(): Plateforme {
  if (hoteMobile()) return 'android';
  if (hoteBureau()) return 'windows';
  return 'web';
}

/** Gives the host's or the browser's error as plain text. */
export function texteErreur(erreur: unknown): string {
  if (typeof erreur === 'string') return erreur;
  if (erreur instanceof Error) return erreur.message;
  if (erreur && typeof erreur === 'object') {
    const message = (erreur as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return String(erreur);
}

/** Calls a plugin method when it exists; `undefined` means the plugin lacks it. */
export function methodeMobile(
  plugin: PluginMobile,
  nom: string,
): ((argumentsAppel?: Record<string, unknown>) => Promise<unknown>) | undefined {
  const methode = plugin[nom];
  if (typeof methode !== 'function') return undefined;
  return (a) => Promise.resolve((methode as (x?: unknown) => unknown).call(plugin, a));
}
