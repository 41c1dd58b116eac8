// A running SHA-256 fed piece by piece, on whichever thread holds it: the
// compiled module where WebAssembly runs, @noble/hashes where it does not.
// Shared by the page and the hashing worker.
import { sha256 } from '@noble/hashes/sha2.js';

export interface ExportsFlux {
  memory: WebAssembly.Memory;
  adresse_flux(): number;
  max_flux(): number;
  adresse_sortie(): number;
  flux_commencer(): void;
  flux_ajouter(n: number): number;
  flux_terminer(): void;
}

export interface HachageFlux {
  ajouter(octets: Uint8Array): void;
  /** The 32-byte digest; the hash cannot be fed afterwards. */
  terminer(): Uint8Array;
}

/** A digest in one instance of the compiled module (one instance, one stream). */
export function hachageWasm(e: ExportsFlux): HachageFlux {
  const max = e.max_flux();
  e.flux_commencer();
  return {
    ajouter(octets) {
      // The module's memory never grows, so the view stays valid.
      const fenetre = new Uint8Array(e.memory.buffer, e.adresse_flux(), max);
      for (let debut = 0; debut < octets.length; debut += max) {
        const part = octets.subarray(debut, debut + max);
        fenetre.set(part);
        if (e.flux_ajouter(part.length) !== 1) throw new Error('Empreinte SHA-256 impossible.');
      }
    },
    terminer() {
      e.flux_terminer();
      return new Uint8Array(e.memory.buffer, e.adresse_sortie(), 32).slice();
    },
  };
}

export function hachageNoble(): HachageFlux {
  const h = sha256.create();
  return {
    ajouter: (octets) => void h.update(octets),
    terminer: () => h.digest(),
  };
}

/** The module's digest when it can be instantiated here, else the JavaScript one. */
export async function creerHachage(module: WebAssembly.Module | undefined): Promise<HachageFlux> {
  if (module) {
    try {
      const instance = await WebAssembly.instantiate(module);
      return hachageWasm(instance.exports as unknown as ExportsFlux);
    } catch {
      // An engine that refuses the module hashes in JavaScript, more slowly.
    }
  }
  return hachageNoble();
}

/** Bytes gathered in one Blob part; few large parts cost the browser less than many small ones. */
export const OCTETS_PART_BLOB = 32 << 20;

/**
 * Received bytes kept in Blobs: their bytes live with the browser, outside
 * the heap of the thread that gathers them. Pieces are copied into one
 * staging buffer, which becomes a Blob part each time it fills.
 */
export class CollecteBlob {
  private readonly parts: Blob[] = [];
  private readonly etage: Uint8Array<ArrayBuffer>;
  private rempli = 0;

  constructor(octetsPart = OCTETS_PART_BLOB) {
    this.etage = new Uint8Array(octetsPart);
  }

  ajouter(morceau: Uint8Array): void {
    let lu = 0;
    while (lu < morceau.length) {
      const n = Math.min(morceau.length - lu, this.etage.length - this.rempli);
      this.etage.set(morceau.subarray(lu, lu + n), this.rempli);
      this.rempli += n;
      lu += n;
      if (this.rempli === this.etage.length) this.vider();
    }
  }

  /** Every byte added, in order, as one Blob of `type`. */
  blob(type: string): Blob {
    this.vider();
    return new Blob(this.parts, { type });
  }

  private vider(): void {
    if (this.rempli === 0) return;
    // A Blob takes its own copy of the bytes, so the staging buffer is reused.
    this.parts.push(new Blob([this.etage.subarray(0, this.rempli)]));
    this.rempli = 0;
  }
}
