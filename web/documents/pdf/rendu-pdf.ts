// PDF rendering with the library fetched on first use: the library and its
// fonts weigh megabytes, so they are never part of the start-up bundle.
import { construireDefinitionPdf, choisirPolices, type DefinitionPdf } from './definition-pdf';
import type { OptionsDocument } from '../types';
import { construireDefinitionCertificat } from '../certificat/definition-certificat';
import { enregistreurPlan, type PlanPages } from './plan-pages';

/** A written PDF and, for an ordinary document, where each of its pieces went. */
export interface RenduPdf {
  base64: string;
  plan: PlanPages | null;
}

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

export const MESSAGE_IMAGE_ILLISIBLE =
  'image importée illisible (logo, signature ou cachet) : réimportez-la au format PNG ou JPEG.';

/** The library's own texts are English; a broken imported picture gets a French one. */
function versErreur(erreur: unknown): Error {
  const texte = erreur instanceof Error ? erreur.message : typeof erreur === 'string' ? erreur : '';
  if (/image/i.test(texte)) return new Error(MESSAGE_IMAGE_ILLISIBLE);
  if (erreur instanceof Error) return erreur;
  return new Error(texte || 'rendu PDF impossible.');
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

/** Renders on the calling thread (the worker, or the page when no worker runs). */
export async function rendrePdfSurCeFil(
  doc: OptionsDocument,
  chargeur: ChargeurPdf = chargeurPdf,
): Promise<RenduPdf> {
  const { pdfMake, vfs } = await chargeur.charger();
  const polices = choisirPolices(Object.keys(vfs));
  // A certificate is one fixed page: it has no plan to read.
  const enregistreur = doc.modeOfficielKalvor ? null : enregistreurPlan();
  const definition = doc.modeOfficielKalvor
    ? construireDefinitionCertificat(doc, doc.modeOfficielKalvor, polices)
    : { ...construireDefinitionPdf(doc, polices), pageBreakBefore: enregistreur?.crochet };
  return await new Promise<RenduPdf>((resoudre, rejeter) => {
    const terminer = (base64: unknown): void => {
      if (typeof base64 !== 'string' || base64.length === 0) {
        rejeter(new Error('Le PDF produit est vide.'));
        return;
      }
      const plan =
        enregistreur?.plan({
          lignes: doc.lignes.length,
          paires: doc.pairesFiche?.length ?? 0,
          sections: doc.sections?.length ?? 0,
        }) ?? null;
      resoudre({ base64, plan });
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

type ReponseOuvrier =
  | { id: number; ok: true; rendu: RenduPdf }
  | { id: number; ok: false; erreur: string; chargement?: boolean };

/**
 * Sends renders to a worker that keeps the library loaded for the rest of the
 * run. Where workers are missing or fail to start, renders fall back to the
 * page's thread.
 */
export class ClientOuvrierPdf {
  private ouvrier: Worker | null = null;
  private horsService = false;
  private prochainId = 1;
  private readonly attentes = new Map<
    number,
    { doc: OptionsDocument; resoudre: (r: RenduPdf) => void; rejeter: (e: Error) => void }
  >();

  constructor(private readonly creer: () => Worker) {}

  private demarrer(): Worker | null {
    if (this.horsService) return null;
    if (this.ouvrier) return this.ouvrier;
    try {
      const ouvrier = this.creer();
      ouvrier.onmessage = (e: MessageEvent<ReponseOuvrier>) => {
        if (!e.data.ok && e.data.chargement) {
          this.abandonner();
          return;
        }
        const attente = this.attentes.get(e.data.id);
        if (!attente) return;
        this.attentes.delete(e.data.id);
        if (e.data.ok) attente.resoudre(e.data.rendu);
        else attente.rejeter(new Error(e.data.erreur));
      };
      // A worker that cannot start (no module workers, blocked script) hands
      // its pending renders back to the page's thread.
      ouvrier.onerror = (e) => {
        e.preventDefault();
        this.abandonner();
      };
      this.ouvrier = ouvrier;
      return ouvrier;
    } catch {
      this.horsService = true;
      return null;
    }
  }

  private abandonner(): void {
    this.horsService = true;
    this.ouvrier?.terminate();
    this.ouvrier = null;
    const attentes = [...this.attentes.values()];
    this.attentes.clear();
    for (const a of attentes) rendrePdfSurCeFil(a.doc).then(a.resoudre, a.rejeter);
  }

  rendre(doc: OptionsDocument): Promise<RenduPdf> {
    const ouvrier = this.demarrer();
    if (!ouvrier) return rendrePdfSurCeFil(doc);
    return new Promise<RenduPdf>((resoudre, rejeter) => {
      const id = this.prochainId++;
      this.attentes.set(id, { doc, resoudre, rejeter });
      try {
        ouvrier.postMessage({ id, doc });
      } catch {
        // A document that cannot be copied to the worker is rendered here.
        this.attentes.delete(id);
        rendrePdfSurCeFil(doc).then(resoudre, rejeter);
      }
    });
  }
}

const clientOuvrier =
  typeof Worker === 'undefined'
    ? null
    : new ClientOuvrierPdf(
        () => new Worker(new URL('./ouvrier-pdf.ts', import.meta.url), { type: 'module' }),
      );

/** Renders a document with its page plan; a library failure is raised to the caller. */
export async function rendrePdf(doc: OptionsDocument, chargeur?: ChargeurPdf): Promise<RenduPdf> {
  if (chargeur || !clientOuvrier) return await rendrePdfSurCeFil(doc, chargeur);
  return await clientOuvrier.rendre(doc);
}

/** Renders a document to base64 PDF text; a library failure is raised to the caller. */
export async function rendrePdfBase64(
  doc: OptionsDocument,
  chargeur?: ChargeurPdf,
): Promise<string> {
  return (await rendrePdf(doc, chargeur)).base64;
}

/** Where the pieces of a document fall on the PDF's pages; null for a certificate. */
export async function planPagesPdf(
  doc: OptionsDocument,
  chargeur?: ChargeurPdf,
): Promise<PlanPages | null> {
  return (await rendrePdf(doc, chargeur)).plan;
}
