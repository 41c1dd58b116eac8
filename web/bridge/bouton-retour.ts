// The phone's hardware Back key.
import { hoteMobile } from './detection';
import { estObjet } from './reponses';
import { estPoignee, type PoigneeEcoute } from './resultats';

/**
 * Subscribes to the mobile host's hardware Back key; returns the unsubscribe
 * function, or null when no mobile host offers it.
 */
export function ecouterBoutonRetourMobile(rappel: () => void): (() => void) | null {
  if (!hoteMobile()) return null;
  const runtime: unknown = Reflect.get(window, 'Capacitor');
  const plugins = estObjet(runtime) ? runtime.Plugins : undefined;
  const app = estObjet(plugins) ? plugins.App : undefined;
  const ajouter = estObjet(app) ? app.addListener : undefined;
  if (typeof ajouter !== 'function') return null;
  let retire = false;
  let poignee: PoigneeEcoute | null = null;
  void Promise.resolve(ajouter.call(app, 'backButton', rappel) as unknown)
    .then((p) => {
      if (!estPoignee(p)) return;
      poignee = p;
      if (retire) void Promise.resolve(p.remove());
    })
    .catch(() => undefined);
  return () => {
    retire = true;
    if (poignee) void Promise.resolve(poignee.remove()).catch(() => undefined);
  };
}
