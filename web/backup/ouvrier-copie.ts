// Gathers the club and hands it to the host from a worker's thread: the
// store's reads, the JSON text and the request cost the page nothing.
import { ecrireCopieClubParRoute } from '../bridge';
import { construireCopieClub } from './copie-club';

export interface DemandeOuvrierCopie {
  id: number;
  route: string;
}

export type ReponseOuvrierCopie =
  | { id: number; ok: true; ecrite: boolean; parPage?: boolean }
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
      if (texte !== null) await ecrireCopieClubParRoute(route, texte);
      portee.postMessage({ id, ok: true, ecrite: texte !== null });
    } catch (erreur) {
      portee.postMessage({
        id,
        ok: false,
        message: erreur instanceof Error ? erreur.message : String(erreur),
      });
    }
  })();
};
