// The open document request of a module, kept outside the components that
// ask for it: the tools drawer, the selection bar or the row sheet that opened
// a document may disappear while its viewer stays on screen.
import type { FicheSource, TypeDocument } from '../../../documents';

export interface DemandeDocument {
  type: TypeDocument;
  fiches: readonly FicheSource[];
  titre: string;
}

export class EtatDocumentsModule {
  private demande: DemandeDocument | null = null;
  private readonly abonnes = new Set<() => void>();
  private afficheur: ((message: string) => void) | null = null;
  private numero = 0;

  lire = (): DemandeDocument | null => this.demande;

  abonner = (rappel: () => void): (() => void) => {
    this.abonnes.add(rappel);
    return () => this.abonnes.delete(rappel);
  };

  private publier(demande: DemandeDocument | null): void {
    this.demande = demande;
    for (const rappel of this.abonnes) rappel();
  }

  ouvrir(demande: DemandeDocument): void {
    this.numero += 1;
    this.publier(demande);
  }

  /** Changes with every request, so each one starts a fresh viewer. */
  numeroDemande(): number {
    return this.numero;
  }

  fermer(): void {
    if (this.demande) this.publier(null);
  }

  /** The module view's message line, registered by the viewer host. */
  definirAfficheur(afficheur: ((message: string) => void) | null): void {
    this.afficheur = afficheur;
  }

  afficher(message: string): void {
    this.afficheur?.(message);
  }
}

const etats = new Map<string, EtatDocumentsModule>();

export function etatDocumentsModule(moduleId: string): EtatDocumentsModule {
  let etat = etats.get(moduleId);
  if (!etat) {
    etat = new EtatDocumentsModule();
    etats.set(moduleId, etat);
  }
  return etat;
}

export function oublierEtatsDocuments(): void {
  etats.clear();
}
