// Settings of this deployment that the page reads: the maker's names and
// pictures (page-relative URLs, served from web/public) and its contacts.

export interface Fabricant {
  nom: string;
  responsable: string;
  logo: string;
  signature: string;
  cachet: string;
}

export interface Deploiement {
  fabricant: Fabricant;
  /** The maker's support contact (WhatsApp). */
  support: string;
  /** The maker's web portal. */
  portail: string;
}

export const DEPLOIEMENT: Readonly<Deploiement> = Object.freeze({
  fabricant: Object.freeze({
    nom: 'KALVOR',
    responsable: 'Armel Koumba-Nzaou',
    logo: 'medias/fabricant/logo.png',
    signature: 'medias/fabricant/signature.png',
    cachet: 'medias/fabricant/cachet.png',
  }),
  support: '+242 06 400 00 00',
  portail: 'https://www.kalvor.example',
});
