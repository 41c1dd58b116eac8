// Save and print a document through the host bridge.
import { enregistrerFichierLocal, imprimerPdf } from '../bridge';
import { construireGabaritImpression } from './gabarit-impression';
import { construireGabaritCertificat } from './certificat/gabarit-certificat';
import { avecExtensionPdf } from './noms-fichiers';
import { rendrePdfBase64 } from './pdf/rendu-pdf';
import type { OptionsDocument } from './types';

export interface ResultatEnregistrementPdf {
  ok: boolean;
  chemin?: string;
  message: string;
}

/** Renders and saves; a render failure is raised to the caller, a save failure returned. */
export async function enregistrerPdf(
  doc: OptionsDocument,
  nomFichier: string,
  ouvrirApres = true,
): Promise<ResultatEnregistrementPdf> {
  const base64 = await rendrePdfBase64(doc);
  const resultat = await enregistrerFichierLocal(
    avecExtensionPdf(nomFichier),
    'application/pdf',
    base64,
    ouvrirApres,
  );
  return { ok: resultat.ok, chemin: resultat.chemin, message: resultat.message };
}

export async function imprimerDocument(
  doc: OptionsDocument,
): Promise<{ ok: boolean; message: string }> {
  const orientation = doc.orientation ?? 'portrait';
  const html = doc.modeOfficielKalvor
    ? construireGabaritCertificat({ ...doc, orientation }, doc.modeOfficielKalvor)
    : construireGabaritImpression({ ...doc, orientation });
  // Only the phone's print service takes a PDF; the others print the HTML.
  const resultat = await imprimerPdf(() => rendrePdfBase64(doc), html, doc.titre, orientation);
  return { ok: resultat.ok, message: resultat.message };
}
