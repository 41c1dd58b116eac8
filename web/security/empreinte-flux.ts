// Reading a long stream (a downloaded file) to its end with its SHA-256,
// its bytes, when asked, kept in a Blob. Streamed, the SHA-256 is computed
// as the pieces come and the file never sits whole in the page's heap: where
// the page can, the stream is read into a few reused buffers and a worker
// hashes and keeps each one, handed over and back without a copy; the page's
// thread only reads and passes pieces on. A kept stream of known size, where
// Web Crypto is present, is read into one buffer of that size and hashed
// once at its end by the browser's own SHA-256, several times faster than
// ours: the page then holds the file whole for a moment, once.
import { versHex } from '../core';
import { CollecteBlob, creerHachage, type HachageFlux } from './empreinte-flux-noyau';
import type { MessageOuvrier, MessagePage } from './ouvrier-empreinte-flux';

/** One read's buffer: large reads mean few turns of the event loop per megabyte. */
export const OCTETS_LECTURE = 1 << 20;
/** Pieces read but not yet hashed; past it, reading waits for the hash. */
export const MORCEAUX_EN_VOL = 4;
/** Largest stream read into one buffer; a longer one is hashed as it comes. */
export const OCTETS_ENTIER_MAX = 256 << 20;

export interface ResultatLecture {
  /** SHA-256 of every byte read, 64 lower-case hex characters. */
  empreinte: string;
  octets: number;
  /** Every byte read, when `garderType` was given. */
  fichier?: Blob;
}

export interface OptionsLecture {
  /** Keeps the bytes as a Blob of this type (the result's `fichier`). */
  garderType?: string;
  /** Told the bytes read so far after each piece. */
  surProgression?: (octets: number) => void;
  /** Hashes in a worker when the page can start one (default). */
  ouvrier?: boolean;
  /**
   * The bytes the stream should hold, when known: with `garderType`, up to
   * OCTETS_ENTIER_MAX, and Web Crypto, the stream is read into one buffer of
   * this size. Should more come, reading goes on the streamed way.
   */
  tailleAttendue?: number;
}

interface Fin {
  empreinte: Uint8Array;
  fichier?: Blob;
}

/** Where pieces go: their memory comes back once hashed (and kept). */
interface Hacheur {
  envoyer(morceau: Uint8Array<ArrayBuffer>): void;
  terminer(typeFichier: string): Promise<Fin>;
  fermer(): void;
}

/** Buffers given back by the hash, and the count of pieces still being hashed. */
class Retours {
  private enVol = 0;
  private readonly libres: Uint8Array<ArrayBuffer>[] = [];
  private attente: { ok: () => void; ko: (e: Error) => void } | undefined;
  private echec: Error | undefined;

  envoye(): void {
    this.enVol++;
  }

  rendu(morceau: Uint8Array<ArrayBuffer>): void {
    this.enVol--;
    // Only whole read buffers are worth keeping for the next read.
    if (morceau.buffer.byteLength === OCTETS_LECTURE)
      this.libres.push(new Uint8Array(morceau.buffer));
    this.attente?.ok();
    this.attente = undefined;
  }

  echoue(erreur: Error): void {
    this.echec ??= erreur;
    this.attente?.ko(erreur);
    this.attente = undefined;
  }

  /** A buffer to read into, once fewer than MORCEAUX_EN_VOL pieces are being hashed. */
  async tampon(): Promise<Uint8Array<ArrayBuffer>> {
    await this.place();
    return this.libres.pop() ?? new Uint8Array(OCTETS_LECTURE);
  }

  async place(): Promise<void> {
    while (this.enVol >= MORCEAUX_EN_VOL) {
      if (this.echec) throw this.echec;
      await new Promise<void>((ok, ko) => (this.attente = { ok, ko }));
    }
    if (this.echec) throw this.echec;
  }
}

function hacheurLocal(
  hachage: HachageFlux,
  collecte: CollecteBlob | undefined,
  retours: Retours,
): Hacheur {
  return {
    envoyer(morceau) {
      retours.envoye();
      hachage.ajouter(morceau);
      collecte?.ajouter(morceau);
      retours.rendu(morceau);
    },
    terminer: (typeFichier) =>
      Promise.resolve({ empreinte: hachage.terminer(), fichier: collecte?.blob(typeFichier) }),
    fermer: () => undefined,
  };
}

/** The compiled SHA-256 module, when this page can compile it. */
async function moduleSha256(): Promise<WebAssembly.Module | undefined> {
  if (typeof WebAssembly !== 'object') return undefined;
  try {
    const { modulePbkdf2 } = await import('./pbkdf2-wasm');
    return await modulePbkdf2();
  } catch {
    return undefined;
  }
}

/**
 * A worker ready to hash (it has its module instance), or undefined when the
 * page cannot start one: nothing has been handed to it yet, so the caller
 * can still hash here.
 */
async function hacheurOuvrier(
  module: WebAssembly.Module | undefined,
  garder: boolean,
  retours: Retours,
): Promise<Hacheur | undefined> {
  if (typeof Worker !== 'function') return undefined;
  let ouvrier: Worker;
  try {
    ouvrier = new Worker(new URL('./ouvrier-empreinte-flux.ts', import.meta.url), {
      type: 'module',
    });
  } catch {
    return undefined;
  }
  let fin: { ok: (f: Fin) => void; ko: (e: Error) => void } | undefined;
  let panne: Error | undefined;
  const echouer = (erreur: Error) => {
    panne ??= erreur;
    retours.echoue(erreur);
    fin?.ko(erreur);
  };
  let demarre = false;
  const pret = await new Promise<boolean>((ok) => {
    ouvrier.onmessage = (ev: MessageEvent<MessageOuvrier>) => {
      const m = ev.data;
      if (m.type === 'pret') ok((demarre = true));
      else if (m.type === 'rendu') retours.rendu(m.morceau);
      else if (m.type === 'resultat') fin?.ok({ empreinte: m.empreinte, fichier: m.fichier });
      else echouer(new Error(m.message));
    };
    ouvrier.onerror = (ev) => {
      ev.preventDefault();
      // Before it is ready, a failing worker only sends the hash to this thread.
      if (!demarre) ok(false);
      else echouer(new Error(ev.message || 'Calcul SHA-256 interrompu.'));
    };
    const debut: MessagePage = { type: 'debut', module, garder };
    ouvrier.postMessage(debut);
  });
  if (!pret) {
    ouvrier.terminate();
    return undefined;
  }
  const poster = (m: MessagePage, transfert: Transferable[] = []) =>
    ouvrier.postMessage(m, transfert);
  return {
    envoyer(morceau) {
      retours.envoye();
      try {
        poster({ type: 'morceau', morceau }, [morceau.buffer]);
      } catch {
        // Memory that cannot be handed over (a shared or fixed buffer) goes as a copy.
        poster({ type: 'morceau', morceau: morceau.slice() });
      }
    },
    terminer: (typeFichier) =>
      new Promise<Fin>((ok, ko) => {
        // A worker that has failed would never answer.
        if (panne) return ko(panne);
        fin = { ok, ko };
        poster({ type: 'fin', typeFichier });
      }),
    fermer: () => ouvrier.terminate(),
  };
}

async function creerHacheur(retours: Retours, options: OptionsLecture): Promise<Hacheur> {
  const module = await moduleSha256();
  const garder = options.garderType !== undefined;
  if (options.ouvrier !== false) {
    const h = await hacheurOuvrier(module, garder, retours);
    if (h) return h;
  }
  return hacheurLocal(await creerHachage(module), garder ? new CollecteBlob() : undefined, retours);
}

/** A reader that fills the buffers it is given, when the stream offers one. */
function lecteurOctets(corps: ReadableStream<Uint8Array>): ReadableStreamBYOBReader | undefined {
  try {
    return corps.getReader({ mode: 'byob' });
  } catch {
    return undefined;
  }
}

/** A read prepared ahead: its worker starts while the request is on its way. */
export interface Lecture {
  /**
   * Reads `corps` to its end and gives its SHA-256 and, when asked, its bytes
   * as a Blob. Rejects with the stream's error when the stream fails, having
   * cancelled it.
   */
  lire(
    corps: ReadableStream<Uint8Array>,
    surProgression?: (octets: number) => void,
  ): Promise<ResultatLecture>;
  /** Frees the worker when nothing will be read. */
  abandonner(): void;
}

/** The browser's SHA-256, when this page has it (a secure context). */
function digestNatif(): SubtleCrypto | undefined {
  const subtle = (globalThis.crypto as Crypto | undefined)?.subtle;
  return typeof subtle?.digest === 'function' ? subtle : undefined;
}

function tailleEntiere(options: OptionsLecture): number | undefined {
  const n = options.tailleAttendue;
  return options.garderType !== undefined &&
    n !== undefined &&
    Number.isSafeInteger(n) &&
    n > 0 &&
    n <= OCTETS_ENTIER_MAX &&
    digestNatif()
    ? n
    : undefined;
}

export function preparerLecture(options: OptionsLecture = {}): Lecture {
  const retours = new Retours();
  const entiere = tailleEntiere(options);
  // The hash waits for the stream's end on that path: no worker is started
  // unless the stream proves longer than said or not a byte stream.
  let pret: Promise<Hacheur> | undefined;
  const hacheur = () => (pret ??= creerHacheur(retours, options));
  if (entiere === undefined) void hacheur();
  return {
    lire: async (corps, surProgression) => {
      const octets = lecteurOctets(corps);
      const lecteurs: Lecteurs = octets ? { octets } : { defaut: corps.getReader() };
      const tampon = entiere === undefined || !lecteurs.octets ? undefined : allouer(entiere);
      if (tampon && lecteurs.octets) {
        const lu = await lireEntier(
          lecteurs.octets,
          tampon,
          options.garderType ?? '',
          surProgression,
        );
        if (!('suite' in lu)) return lu;
        // Counted before the worker takes the memory.
        const deja = lu.suite.byteLength;
        const h = await hacheur();
        h.envoyer(lu.suite);
        return lireAvec(lecteurs, h, retours, options.garderType, surProgression, deja);
      }
      return lireAvec(lecteurs, await hacheur(), retours, options.garderType, surProgression);
    },
    abandonner: () => void pret?.then((h) => h.fermer()),
  };
}

export async function lireEtHacher(
  corps: ReadableStream<Uint8Array>,
  options: OptionsLecture = {},
): Promise<ResultatLecture> {
  return await preparerLecture(options).lire(corps, options.surProgression);
}

interface Lecteurs {
  octets?: ReadableStreamBYOBReader;
  defaut?: ReadableStreamDefaultReader<Uint8Array>;
}

/** The whole file's buffer, or undefined when memory is short: the stream is then hashed as it comes. */
function allouer(taille: number): ArrayBuffer | undefined {
  try {
    return new ArrayBuffer(taille);
  } catch {
    return undefined;
  }
}

/**
 * Reads a byte stream into `premier`, a buffer of the announced size, and
 * hashes it at its end. A stream that holds more gives back what it has read (`suite`), for
 * the streamed path to go on from there.
 */
async function lireEntier(
  lecteur: ReadableStreamBYOBReader,
  premier: ArrayBuffer,
  type: string,
  surProgression: ((octets: number) => void) | undefined,
): Promise<ResultatLecture | { suite: Uint8Array<ArrayBuffer> }> {
  const taille = premier.byteLength;
  let tampon = premier;
  let octets = 0;
  try {
    while (octets < taille) {
      const vue = new Uint8Array(tampon, octets, Math.min(OCTETS_LECTURE, taille - octets));
      const { done, value } = await lecteur.read(vue);
      // The memory comes back in the answer, moved; a cancelled read keeps it.
      if (value) tampon = value.buffer as ArrayBuffer;
      if (done || !value) break;
      octets += value.byteLength;
      surProgression?.(octets);
    }
    if (octets === taille) {
      // Full: one more read says whether the stream ends here.
      const { done, value } = await lecteur.read(new Uint8Array(OCTETS_LECTURE));
      if (!done && value && value.byteLength > 0) {
        const suite = new Uint8Array(taille + value.byteLength);
        suite.set(new Uint8Array(tampon));
        suite.set(value, taille);
        surProgression?.(suite.byteLength);
        return { suite };
      }
    }
  } catch (erreur) {
    await lecteur.cancel().catch(() => undefined);
    throw erreur;
  }
  const fichier = new Uint8Array(tampon, 0, octets);
  const empreinte = new Uint8Array(await digestNatif()!.digest('SHA-256', fichier));
  return { empreinte: versHex(empreinte), octets, fichier: new Blob([fichier], { type }) };
}

async function lireAvec(
  lecteurs: Lecteurs,
  hacheur: Hacheur,
  retours: Retours,
  garderType: string | undefined,
  surProgression: ((octets: number) => void) | undefined,
  deja = 0,
): Promise<ResultatLecture> {
  let octets = deja;
  const octetsLecteur = lecteurs.octets;
  const lecteur = (octetsLecteur ?? lecteurs.defaut)!;
  try {
    for (;;) {
      let morceau: Uint8Array<ArrayBuffer>;
      if (octetsLecteur) {
        const { done, value } = await octetsLecteur.read(await retours.tampon());
        if (done || !value) break;
        morceau = value;
      } else {
        await retours.place();
        const { done, value } = await (lecteur as ReadableStreamDefaultReader<Uint8Array>).read();
        if (done) break;
        // A piece that does not own its whole buffer is copied: handing the
        // buffer over would take other bytes with it.
        morceau =
          value.buffer instanceof ArrayBuffer &&
          value.byteOffset === 0 &&
          value.byteLength === value.buffer.byteLength
            ? (value as Uint8Array<ArrayBuffer>)
            : value.slice();
      }
      octets += morceau.byteLength;
      hacheur.envoyer(morceau);
      surProgression?.(octets);
    }
    const fin = await hacheur.terminer(garderType ?? '');
    return { empreinte: versHex(fin.empreinte), octets, fichier: fin.fichier };
  } catch (erreur) {
    // Stop downloading what can no longer be checked.
    await lecteur.cancel().catch(() => undefined);
    throw erreur;
  } finally {
    hacheur.fermer();
  }
}
