// The maker's pictures as data URLs for documents. They are read once per
// run from the page's own files; a picture that cannot be read, or that is
// not a PNG or JPEG, is left out, so its box on the document stays empty
// instead of breaking the render.
import type { Fabricant } from '../../deploiement';

export interface ImagesFabricant {
  logo?: string;
  signature?: string;
  cachet?: string;
}

/** Reads a page-relative file; null when it cannot be had. */
export type LecteurFichier = (url: string) => Promise<Uint8Array | null>;

const SIGNATURE_PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const SIGNATURE_JPEG = [0xff, 0xd8, 0xff];

function commencePar(octets: Uint8Array, signature: readonly number[]): boolean {
  return octets.length > signature.length && signature.every((o, i) => octets[i] === o);
}

function enBase64(octets: Uint8Array): string {
  let binaire = '';
  const TRANCHE = 0x8000;
  for (let i = 0; i < octets.length; i += TRANCHE) {
    binaire += String.fromCharCode(...octets.subarray(i, i + TRANCHE));
  }
  return btoa(binaire);
}

export function dataUrlImage(octets: Uint8Array | null): string | undefined {
  if (!octets) return undefined;
  if (commencePar(octets, SIGNATURE_PNG)) return `data:image/png;base64,${enBase64(octets)}`;
  if (commencePar(octets, SIGNATURE_JPEG)) return `data:image/jpeg;base64,${enBase64(octets)}`;
  return undefined;
}

/** Fetches a file next to the page (the maker's pictures ship with it). */
export const lireFichierPage: LecteurFichier = async (url) => {
  try {
    const reponse = await fetch(new URL(url, document.baseURI));
    return reponse.ok ? new Uint8Array(await reponse.arrayBuffer()) : null;
  } catch {
    return null;
  }
};

export class ChargeurImagesFabricant {
  private readonly cache = new Map<string, Promise<string | undefined>>();

  constructor(private readonly lire: LecteurFichier = lireFichierPage) {}

  private image(url: string): Promise<string | undefined> {
    let promesse = this.cache.get(url);
    if (!promesse) {
      promesse = this.lire(url).then(dataUrlImage, () => undefined);
      // A picture missing now may be there later (a file restored by hand).
      void promesse.then((d) => {
        if (!d) this.cache.delete(url);
      });
      this.cache.set(url, promesse);
    }
    return promesse;
  }

  async charger(
    fabricant: Pick<Fabricant, 'logo' | 'signature' | 'cachet'>,
  ): Promise<ImagesFabricant> {
    const [logo, signature, cachet] = await Promise.all([
      this.image(fabricant.logo),
      this.image(fabricant.signature),
      this.image(fabricant.cachet),
    ]);
    return { logo, signature, cachet };
  }
}
