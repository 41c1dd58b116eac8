// Worker that hashes one stream off the page's thread and, when asked, keeps
// its bytes in a Blob. Each piece arrives transferred, not copied, and goes
// back the same way once used, so the page reads the next bytes into the
// same memory. Making Blobs blocks the thread that makes them, which is why
// it happens here and not on the page.
import { CollecteBlob, creerHachage, type HachageFlux } from './empreinte-flux-noyau';
import { texteErreur } from '../commun';

export type MessagePage =
  | { type: 'debut'; module?: WebAssembly.Module; garder: boolean }
  | { type: 'morceau'; morceau: Uint8Array<ArrayBuffer> }
  | { type: 'fin'; typeFichier: string };

export type MessageOuvrier =
  | { type: 'pret' }
  | { type: 'rendu'; morceau: Uint8Array<ArrayBuffer> }
  | { type: 'resultat'; empreinte: Uint8Array<ArrayBuffer>; fichier?: Blob }
  | { type: 'erreur'; message: string };

const portee = self as unknown as {
  onmessage: ((ev: MessageEvent<MessagePage>) => void) | null;
  postMessage(message: MessageOuvrier, transfert?: Transferable[]): void;
};

let hachage: HachageFlux | undefined;
let collecte: CollecteBlob | undefined;

function traiter(m: MessagePage): void {
  if (m.type === 'debut') {
    collecte = m.garder ? new CollecteBlob() : undefined;
    // The page sends nothing more before 'pret'.
    void creerHachage(m.module).then((h) => {
      hachage = h;
      portee.postMessage({ type: 'pret' });
    });
    return;
  }
  if (!hachage) throw new Error('Empreinte SHA-256 non commencée.');
  if (m.type === 'morceau') {
    hachage.ajouter(m.morceau);
    collecte?.ajouter(m.morceau);
    portee.postMessage({ type: 'rendu', morceau: m.morceau }, [m.morceau.buffer]);
  } else {
    const empreinte = new Uint8Array(hachage.terminer());
    portee.postMessage({ type: 'resultat', empreinte, fichier: collecte?.blob(m.typeFichier) }, [
      empreinte.buffer,
    ]);
  }
}

portee.onmessage = (ev) => {
  try {
    traiter(ev.data);
  } catch (erreur) {
    portee.postMessage({
      type: 'erreur',
      message: texteErreur(erreur),
    });
  }
};
