// PDF rendering with the library fetched on first use: the library and its
// fonts weigh megabytes, so they are never part of the start-up bundle.
import { construireDefinitionPdf, choisirPolices, type DefinitionPdf } from './definition-pdf';
import type { OptionsDocument } from '../types';

interface FluxPdf {
  on(evenement: string, rappel: (...args: unknown[]) => void): void;
}

interface DocumentPdfCree {
  getBase64(rappel: (base64: string) => void): void;
  // Internals of the pinned library version (0.2.x), see rendrePdfBase64.
  _createDoc?: (options: Record<string, unknown>) => FluxPdf;
  _flushDoc?: (flux: FluxPdf, rappel: (octets: { toString(enc: string): string }) => void) => void;
}

interface BibliothequePdf {
  vfs?: Record<string, string>;
  createPdf(
    definition: DefinitionPdf,
    dispositions?: unknown,
    polices?: unknown,
    vfs?: Record<string, string>,
  ): DocumentPdfCree;
}

interface BibliothequeChargee {
  pdfMake: BibliothequePdf;
  vfs: Record<string, string>;
}

function exportParDefaut<T>(module: unknown): T {
  const m = module as { default?: unknown };
  return (m && typeof m === 'object' && 'default' in m && m.default ? m.default : m) as T;
}

function versErreur(erreur: unknown): Error {
  if (erreur instanceof Error) return erreur;
  return new Error(typeof erreur === 'string' ? erreur : 'Rendu PDF impossible.');
}

/** Loads the library once per run; a failed load is retried on the next render. */
export class ChargeurPdf {
  private promesse: Promise<BibliothequeChargee> | null = null;

  charger(): Promise<BibliothequeChargee> {
    if (!this.promesse) {
      this.promesse = Promise.all([
        import('pdfmake/build/pdfmake'),
        import('pdfmake/build/vfs_fonts'),
      ]).then(([modPdf, modPolices]) => {
        const pdfMake = exportParDefaut<BibliothequePdf>(modPdf);
        let vfs = exportParDefaut<Record<string, string>>(modPolices);
        // Some builds wrap the files as { pdfMake: { vfs } } or { vfs }.
        const enveloppe = vfs as unknown as { pdfMake?: { vfs?: Record<string, string> } };
        if (enveloppe.pdfMake?.vfs) vfs = enveloppe.pdfMake.vfs;
        else if ((vfs as { vfs?: Record<string, string> }).vfs) {
          vfs = (vfs as unknown as { vfs: Record<string, string> }).vfs;
        }
        pdfMake.vfs = vfs;
        return { pdfMake, vfs };
      });
      this.promesse.catch(() => {
        this.promesse = null;
      });
    }
    return this.promesse;
  }

  estCharge(): boolean {
    return this.promesse !== null;
  }
}

/** The run's single loader: the library stays loaded for the rest of the run. */
export const chargeurPdf = new ChargeurPdf();

export async function rendrePdfBase64(
  doc: OptionsDocument,
  chargeur: ChargeurPdf = chargeurPdf,
): Promise<string> {
  const { pdfMake, vfs } = await chargeur.charger();
  const polices = choisirPolices(Object.keys(vfs));
  const definition = construireDefinitionPdf(doc, polices);
  return await new Promise<string>((resoudre, rejeter) => {
    const terminer = (base64: unknown): void => {
      if (typeof base64 === 'string' && base64.length > 0) resoudre(base64);
      else rejeter(new Error('Le PDF produit est vide.'));
    };
    try {
      const cree = pdfMake.createPdf(definition, undefined, polices.fichiers, vfs);
      // The public callback API throws layout and picture errors inside a
      // promise of its own, so the callback never comes and the caller would
      // wait forever. Fonts and pictures here are all in memory, so the
      // synchronous path is used: its errors reach this try block.
      if (typeof cree._createDoc === 'function' && typeof cree._flushDoc === 'function') {
        const flux = cree._createDoc({});
        flux.on('error', (erreur) => rejeter(versErreur(erreur)));
        cree._flushDoc(flux, (octets) => terminer(octets.toString('base64')));
      } else {
        cree.getBase64(terminer);
      }
    } catch (erreur) {
      rejeter(versErreur(erreur));
    }
  });
}
