// The certificate mode of a document: a certificate or diploma issued in the
// maker's name. Its pictures are data URLs already loaded, so the PDF worker
// and the print page need nothing from the network.

export interface FabricantDocument {
  nom: string;
  slogan: string;
  /** The manager's name under the signature. */
  responsable: string;
  /** City of the "Fait à" line. */
  ville: string;
  logo?: string;
  signature?: string;
  cachet?: string;
}

export interface ModeOfficielKalvor {
  typeTitre: 'certificat' | 'diplome';
  apprenant: string;
  /** The on-screen sheet's text, after the maker's name. */
  corpsTexte: string;
  /** The PDF's and the print page's text, after the maker's name. */
  corpsTextePdf: string;
  dateReussite: string;
  dateDelivrance: string;
  /** Label / value rows of the two-column table. */
  lignesTableau: [string, string][];
  fabricant: FabricantDocument;
}
