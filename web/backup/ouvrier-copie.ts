// Gathers the club from a worker's thread and, when the host is reached
// over HTTP, hands it over from there too: the store's reads, the JSON text
// and the request cost the page nothing. For the desktop window's bridge,
// which only the page reaches, it gives the finished text back.
import { ecrireCopieClubParRoute } from '../bridge';
import { construireCopieClub } from './copie-club';
import { texteErreur } from '../commun';

export interface DemandeOuvrierCopie {
  id: number;
  /** The host's HTTP route: the worker sends the copy itself. Absent, it gives the text back. */
  route?: string;
}

export type ReponseOuvrierCopie =
  | { id: number; ok: true; ecrite: boolean; texte?: string; parPage?: boolean }
  | { id: number; ok: false; message: string };

const portee = self as unknown as {
  onmessage: ((e: MessageEvent<DemandeOuvrierCopie>) => void) | null;
  postMessage(m: ReponseOuvrierCopie): void;
};

portee.onmessage = (e) => {
  const { id, route } = e.data;
  void (async () => {
    try {
      const texte = await construireCopieClub();
      if (texte === null) {
        portee.postMessage({ id, ok: true, ecrite: false });
      } else if (route) {
        const ecrite = await ecrireCopieClubParRoute(route, texte);
        portee.postMessage(
          ecrite.ok ? { id, ok: true, ecrite: true } : { id, ok: false, message: ecrite.message },
        );
      } else {
        // The window's bridge lives on the page: only the text goes back.
        portee.postMessage({ id, ok: true, ecrite: false, texte });
      }
    } catch (erreur) {
      portee.postMessage({
        id,
        ok: false,
        message: texteErreur(erreur),
      });
    }
  })();
};
