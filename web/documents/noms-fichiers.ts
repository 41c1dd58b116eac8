// File names of the PDF documents, saved and shared.
import type { Orientation } from './types';

export const PREFIXE_DOCUMENTS = 'QVN';

export function nomFichierModule(
  moduleId: string,
  orientation: Orientation,
  ms = Date.now(),
): string {
  return `${moduleId}-${orientation}-${ms}.pdf`;
}

export function nomPartageModule(moduleId: string, orientation: Orientation): string {
  return `${moduleId}-${orientation}.pdf`;
}

export function nomFichierVierge(
  moduleId: string,
  orientation: Orientation,
  ms = Date.now(),
): string {
  return `fiche-vierge-${moduleId}-${orientation}-${ms}.pdf`;
}

export function nomPartageVierge(moduleId: string, orientation: Orientation): string {
  return `fiche-vierge-${moduleId}-${orientation}.pdf`;
}

const qvn = (): string => PREFIXE_DOCUMENTS.toLowerCase();

export const nomFichierSynthese = (o: Orientation): string => `Synthese-${qvn()}-${o}.pdf`;
export const nomFichierJournal = (o: Orientation): string =>
  `Journal-Audit-SHA256-${qvn()}-${o}.pdf`;
export const nomFichierEquipe = (o: Orientation): string => `Equipe-WiFi-${qvn()}-${o}.pdf`;
export const nomFichierGuide = (): string => `Guide-Aide-${qvn()}.pdf`;
export const nomFichierFormation = (genre: 'sujet' | 'corrige', moduleId: string): string =>
  `${genre}-${moduleId}-${qvn()}.pdf`;
export const nomFichierCertificat = (genre: 'certificat' | 'diplome', reference: string): string =>
  `${genre === 'certificat' ? 'Certificat' : 'Diplome'}-KALVOR-${reference}.pdf`;
export const nomFichierParDefaut = (o: Orientation): string => `document-kalvor-${o}.pdf`;

export function avecExtensionPdf(nom: string): string {
  return /\.pdf$/i.test(nom) ? nom : `${nom}.pdf`;
}
