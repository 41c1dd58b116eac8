// Calls the host's HTTP command route on a worker's thread: the request, the
// answer's arrival and its parsing then cost the page's thread nothing but
// the message that carries the result back. It also runs a watch: the same
// call every few seconds, handing the page only an answer that differs from
// the last one it handed, so a host with nothing new costs the page nothing.
import { texteErreur } from '../commun';
interface Appel {
  id: number;
  route: string;
  commande: string;
  arguments: Record<string, unknown>;
}

interface Veille {
  route: string;
  commande: string;
  periodeMs: number;
}

type Demande = Appel | { veille: Veille | null } | { oublier: true };

export type ReponseOuvrierPont =
  | { id: number; enveloppe: unknown }
  | { id: number; reseau: string }
  | { id: number; illisible: true }
  | { veille: true; enveloppe: unknown };

const portee = self as unknown as {
  onmessage: ((e: MessageEvent<Demande>) => void) | null;
  postMessage(m: ReponseOuvrierPont): void;
};

async function appeler(route: string, commande: string, a: Record<string, unknown>) {
  // Same origin: the browser adds the session's cookie, as for the page's own calls.
  return await fetch(route, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ commande, arguments: a }),
  });
}

let minuterie: ReturnType<typeof setInterval> | null = null;
let enVol = false;
let dernier: string | null = null;

async function veiller(v: Veille): Promise<void> {
  // A tick that finds the last call still running lets it finish.
  if (enVol) return;
  enVol = true;
  try {
    const texte = await (await appeler(v.route, v.commande, {})).text();
    if (texte === dernier) return;
    const enveloppe = JSON.parse(texte) as unknown;
    dernier = texte;
    portee.postMessage({ veille: true, enveloppe });
  } catch {
    // Host unreachable or answer unreadable: the next tick asks again.
  } finally {
    enVol = false;
  }
}

portee.onmessage = (e) => {
  const d = e.data;
  if ('oublier' in d) {
    dernier = null;
    return;
  }
  if ('veille' in d) {
    if (minuterie) clearInterval(minuterie);
    minuterie = null;
    dernier = null;
    const v = d.veille;
    if (v) {
      minuterie = setInterval(() => void veiller(v), v.periodeMs);
      void veiller(v);
    }
    return;
  }
  const { id, route, commande, arguments: a } = d;
  void (async () => {
    let reponse: Response;
    try {
      reponse = await appeler(route, commande, a);
    } catch (erreur) {
      portee.postMessage({ id, reseau: texteErreur(erreur) });
      return;
    }
    try {
      portee.postMessage({ id, enveloppe: (await reponse.json()) as unknown });
    } catch {
      portee.postMessage({ id, illisible: true });
    }
  })();
};
