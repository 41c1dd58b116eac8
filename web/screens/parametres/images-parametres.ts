// Pictures imported for the documents (logo, signature, stamp). A picture
// larger than a document needs is scaled down before it is stored, so a
// phone photo of a stamp does not weigh on every document, backup and
// snapshot. The PDF library reads only PNG and JPEG, so WebP becomes PNG.
import type { Structure } from '../../types';

export const COTE_MAX_IMAGE_PX = 1200;
export const QUALITE_JPEG = 0.9;
export const TYPES_IMAGE_ACCEPTES = 'image/png,image/jpeg,image/webp';
export const MESSAGE_IMAGE_ILLISIBLE = 'Impossible de charger ce fichier image.';

export type ChampImage = 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
export type DrapeauImage = 'afficherLogo' | 'apposerSignature' | 'apposerCachet';

type TypeImage = 'image/png' | 'image/jpeg' | 'image/webp';

/** The picture type of a data URL, or null when it is not a PNG, JPEG or WebP data URL. */
export function typeImageDataUrl(dataUrl: unknown): TypeImage | null {
  if (typeof dataUrl !== 'string') return null;
  const m = /^data:(image\/(?:png|jpeg|webp))(?:;[^,]*)?;base64,[A-Za-z0-9+/=\s]+$/i.exec(dataUrl);
  return m ? (m[1].toLowerCase() as TypeImage) : null;
}

/** Size after scaling: the longest side brought down to `max`, never up. */
export function dimensionsReduites(
  largeur: number,
  hauteur: number,
  max: number = COTE_MAX_IMAGE_PX,
): { largeur: number; hauteur: number; reduite: boolean } {
  const cote = Math.max(largeur, hauteur);
  if (cote <= max) return { largeur, hauteur, reduite: false };
  const f = max / cote;
  return {
    largeur: Math.max(1, Math.round(largeur * f)),
    hauteur: Math.max(1, Math.round(hauteur * f)),
    reduite: true,
  };
}

/** What a stored picture is encoded as: PNG stays PNG, JPEG is re-encoded as JPEG, WebP becomes PNG. */
export function encodageSortie(type: TypeImage): {
  type: 'image/png' | 'image/jpeg';
  qualite?: number;
} {
  return type === 'image/jpeg'
    ? { type: 'image/jpeg', qualite: QUALITE_JPEG }
    : { type: 'image/png' };
}

/** The identity with a picture stored and its flag set; a data URL that is not a picture is refused. */
export function avecImage(
  structure: Structure,
  champ: ChampImage,
  drapeau: DrapeauImage,
  dataUrl: string,
): Structure | null {
  if (typeImageDataUrl(dataUrl) === null) return null;
  return { ...structure, [champ]: dataUrl, [drapeau]: true };
}

/** The picture type its first bytes show, whatever name or type the file was given. */
export async function typeSelonOctets(fichier: Blob): Promise<TypeImage | null> {
  const o = await new Promise<Uint8Array>((resolve, reject) => {
    const lecteur = new FileReader();
    lecteur.onload = () => resolve(new Uint8Array(lecteur.result as ArrayBuffer));
    lecteur.onerror = () => reject(lecteur.error ?? new Error('lecture'));
    lecteur.readAsArrayBuffer(fichier.slice(0, 12));
  });
  const texte = (debut: number, fin: number) => String.fromCharCode(...o.subarray(debut, fin));
  if (o[0] === 0x89 && texte(1, 8) === 'PNG\r\n\x1a\n') return 'image/png';
  if (o[0] === 0xff && o[1] === 0xd8 && o[2] === 0xff) return 'image/jpeg';
  if (texte(0, 4) === 'RIFF' && texte(8, 12) === 'WEBP') return 'image/webp';
  return null;
}

function lireDataUrl(fichier: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const lecteur = new FileReader();
    lecteur.onload = () => resolve(String(lecteur.result));
    lecteur.onerror = () => reject(lecteur.error ?? new Error('lecture'));
    lecteur.readAsDataURL(fichier);
  });
}

/**
 * Reads a chosen file as a picture ready to store: typed by its bytes,
 * decoded by the browser, scaled down when its longest side exceeds 1 200 px,
 * re-encoded as the rules above. A file the browser cannot decode gives the
 * French message.
 */
export async function preparerImage(
  fichier: Blob,
): Promise<{ ok: true; dataUrl: string } | { ok: false; message: string }> {
  const declare = typeImageDataUrl(`data:${fichier.type};base64,A`);
  let image: ImageBitmap;
  let reel: TypeImage | null;
  try {
    // The bytes decide: a WebP saved under a .jpg name would break every PDF.
    reel = await typeSelonOctets(fichier);
    if (!declare && !reel) return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
    image = await createImageBitmap(fichier);
  } catch {
    return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
  }
  try {
    const taille = dimensionsReduites(image.width, image.height);
    // Bytes of a type the documents do not read are drawn again as PNG.
    const sortie = reel ? encodageSortie(reel) : { type: 'image/png' as const };
    if (!taille.reduite && sortie.type === reel) {
      // Small enough and in a type the documents read: stored as chosen, no generation loss.
      const dataUrl = await lireDataUrl(new Blob([fichier], { type: reel }));
      if (typeImageDataUrl(dataUrl)) return { ok: true, dataUrl };
      return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
    }
    const toile = new OffscreenCanvas(taille.largeur, taille.hauteur);
    const contexte = toile.getContext('2d');
    if (!contexte) return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
    contexte.imageSmoothingQuality = 'high';
    contexte.drawImage(image, 0, 0, taille.largeur, taille.hauteur);
    const blob = await toile.convertToBlob({ type: sortie.type, quality: sortie.qualite });
    return { ok: true, dataUrl: await lireDataUrl(blob) };
  } catch {
    return { ok: false, message: MESSAGE_IMAGE_ILLISIBLE };
  } finally {
    image.close();
  }
}
