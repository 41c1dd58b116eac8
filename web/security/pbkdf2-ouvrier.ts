// Worker that runs one derivation at a time with its own module instance,
// so independent derivations run on separate cores.
import { deriverAvecInstance, type ExportsPbkdf2 } from './pbkdf2-wasm-noyau';
import { texteErreur } from '../commun';

export interface DemandeOuvrier {
  module: WebAssembly.Module;
  secret: Uint8Array;
  sel: Uint8Array;
  iterations: number;
  bits: number;
}

export type ReponseOuvrier = { ok: true; resultat: Uint8Array } | { ok: false; erreur: string };

const portee = self as unknown as {
  onmessage: ((ev: MessageEvent<DemandeOuvrier>) => void) | null;
  postMessage(message: ReponseOuvrier): void;
};

portee.onmessage = (ev) => {
  const d = ev.data;
  void WebAssembly.instantiate(d.module)
    .then((instance) =>
      deriverAvecInstance(
        instance.exports as unknown as ExportsPbkdf2,
        d.secret,
        d.sel,
        d.iterations,
        d.bits,
      ),
    )
    .then(
      (resultat) => portee.postMessage({ ok: true, resultat }),
      (erreur: unknown) =>
        portee.postMessage({
          ok: false,
          erreur: texteErreur(erreur),
        }),
    );
};
