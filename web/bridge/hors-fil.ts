// The desktop host's calls made from a worker when the host is reached over
// HTTP (browser mode). Answers mean exactly what the page's own `invoke`
// gives: the result, or the host's refusal thrown as its text. Without a
// usable worker every call goes through `invoke` itself.
import type { HoteBureau } from './detection';
import { estObjet } from './reponses';
import type { ReponseOuvrierPont } from './ouvrier-pont';

interface Attente {
  ok: (v: unknown) => void;
  ko: (e: unknown) => void;
  hote: HoteBureau;
  commande: string;
  arguments: Record<string, unknown>;
}

interface VeilleEnCours {
  rappel: (resultat: unknown) => void;
  panne: () => void;
}

/** undefined: not started yet; null: none can run here. */
let ouvrier: Worker | null | undefined;
const attentes = new Map<number, Attente>();
let numero = 0;
let veille: VeilleEnCours | null = null;

function lireEnveloppe(
  x: unknown,
): { ok: true; resultat: unknown } | { ok: false; erreur: unknown } {
  if (estObjet(x) && x.ok) return { ok: true, resultat: x.resultat };
  return { ok: false, erreur: (estObjet(x) && x.erreur) || "Réponse de l'hôte illisible." };
}

function resoudre(a: Attente, r: ReponseOuvrierPont): void {
  if ('reseau' in r) {
    a.ko(`Hôte injoignable : ${r.reseau}`);
  } else if ('illisible' in r) {
    a.ko("Réponse de l'hôte illisible.");
  } else {
    const lu = lireEnveloppe(r.enveloppe);
    if (lu.ok) a.ok(lu.resultat);
    else a.ko(lu.erreur);
  }
}

function ouvrierPont(): Worker | null {
  if (ouvrier !== undefined) return ouvrier;
  if (typeof Worker === 'undefined') return (ouvrier = null);
  try {
    ouvrier = new Worker(new URL('./ouvrier-pont.ts', import.meta.url), { type: 'module' });
  } catch {
    return (ouvrier = null);
  }
  ouvrier.onmessage = (e: MessageEvent<ReponseOuvrierPont>) => {
    const r = e.data;
    if ('veille' in r) {
      const lu = lireEnveloppe(r.enveloppe);
      if (lu.ok) veille?.rappel(lu.resultat);
      return;
    }
    const a = attentes.get(r.id);
    if (!a) return;
    attentes.delete(r.id);
    resoudre(a, r);
  };
  // The worker never loaded (its script refused or missing): the calls it
  // holds never left the page, so they go through the page's own bridge,
  // and the watch's owner is told to ask by itself.
  ouvrier.onerror = () => {
    ouvrier?.terminate();
    ouvrier = null;
    const enCours = [...attentes.values()];
    attentes.clear();
    for (const a of enCours) a.hote.invoke(a.commande, a.arguments).then(a.ok, a.ko);
    const v = veille;
    veille = null;
    v?.panne();
  };
  return ouvrier;
}

export function invoquerHorsFil(
  hote: HoteBureau,
  commande: string,
  argumentsCommande: Record<string, unknown>,
): Promise<unknown> {
  const route = hote.route;
  const o = route ? ouvrierPont() : null;
  if (!o || !route) return hote.invoke(commande, argumentsCommande);
  const id = ++numero;
  return new Promise((ok, ko) => {
    attentes.set(id, { ok, ko, hote, commande, arguments: argumentsCommande });
    o.postMessage({ id, route, commande, arguments: argumentsCommande });
  });
}

export interface VeilleHote {
  arreter(): void;
  /** The next answer reaches the owner even if it equals the last one. */
  oublier(): void;
}

/**
 * Calls `commande` every `periodeMs` from the worker and gives `rappel` each
 * result that differs from the last one given (the first one always). One
 * watch at a time: a new one replaces the last. `panne` is called if the
 * worker dies; null when no worker can run here, and the caller asks by itself.
 */
export function veillerHote(
  hote: HoteBureau,
  commande: string,
  periodeMs: number,
  rappel: (resultat: unknown) => void,
  panne: () => void,
): VeilleHote | null {
  const route = hote.route;
  const o = route ? ouvrierPont() : null;
  if (!o || !route) return null;
  const moi: VeilleEnCours = { rappel, panne };
  veille = moi;
  o.postMessage({ veille: { route, commande, periodeMs } });
  return {
    // An answer already on its way still reaches `rappel`: what the call
    // took from the host is never dropped.
    arreter: () => {
      if (veille === moi) ouvrier?.postMessage({ veille: null });
    },
    oublier: () => {
      if (veille === moi) ouvrier?.postMessage({ oublier: true });
    },
  };
}
