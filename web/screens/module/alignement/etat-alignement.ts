// Shared state of a module's cell-alignment mode: the list table, the
// toolbar and the documents all read the same layout, so a choice shows in
// each of them at once. One instance per module id, created on demand.
import {
  definirDensite,
  definirSurchargeCellule,
  definirSurchargeColonne,
  ecrireMiseEnPage,
  LIGNE_ENTETE,
  lireMiseEnPage,
  reinitialiserMiseEnPage,
  type MiseEnPageTableau,
  type SurchargeAlignement,
} from '../../../documents';
import type { Stockage } from '../../../documents';
import type { Densite } from '../../../documents';

export type PorteeAlignement = 'cellule' | 'colonne';

export interface CibleAlignement {
  /** The record id, or the heading row id. */
  idLigne: string;
  cleChamp: string;
  libelleColonne: string;
  /** 1-based position of the row in the shown list; absent for the heading. */
  numeroLigne?: number;
}

export interface InstantaneAlignement {
  miseEnPage: MiseEnPageTableau;
  actif: boolean;
  cible: CibleAlignement | null;
  portee: PorteeAlignement;
}

export class EtatAlignement {
  private instantane: InstantaneAlignement;
  private readonly abonnes = new Set<() => void>();

  constructor(
    readonly moduleId: string,
    private readonly stockage?: Stockage | null,
  ) {
    this.instantane = {
      miseEnPage: lireMiseEnPage(moduleId, this.stockage ?? undefined),
      actif: false,
      cible: null,
      portee: 'cellule',
    };
  }

  lire = (): InstantaneAlignement => this.instantane;

  abonner = (rappel: () => void): (() => void) => {
    this.abonnes.add(rappel);
    return () => this.abonnes.delete(rappel);
  };

  private publier(suite: Partial<InstantaneAlignement>): void {
    this.instantane = { ...this.instantane, ...suite };
    for (const rappel of this.abonnes) rappel();
  }

  private enregistrer(miseEnPage: MiseEnPageTableau): void {
    this.publier({
      miseEnPage: ecrireMiseEnPage(this.moduleId, miseEnPage, this.stockage ?? undefined),
    });
  }

  /** Opens or closes the toolbar; opening without a target picks the first shown cell. */
  basculer(premiere?: CibleAlignement): void {
    if (this.instantane.actif) {
      this.publier({ actif: false });
      return;
    }
    this.publier({
      actif: true,
      cible: this.instantane.cible ?? premiere ?? null,
      portee: this.instantane.cible ? this.instantane.portee : 'cellule',
    });
  }

  fermer(): void {
    if (this.instantane.actif) this.publier({ actif: false });
  }

  choisirCellule(cible: CibleAlignement): void {
    this.publier({ cible, portee: 'cellule' });
  }

  choisirEntete(cible: Omit<CibleAlignement, 'idLigne' | 'numeroLigne'>): void {
    this.publier({ cible: { ...cible, idLigne: LIGNE_ENTETE }, portee: 'colonne' });
  }

  definirPortee(portee: PorteeAlignement): void {
    this.publier({ portee });
  }

  appliquer(partielle: SurchargeAlignement): void {
    const { cible, portee, miseEnPage } = this.instantane;
    if (!cible) {
      if (partielle.pad) this.enregistrer(definirDensite(miseEnPage, partielle.pad));
      return;
    }
    this.enregistrer(
      portee === 'colonne'
        ? definirSurchargeColonne(miseEnPage, cible.cleChamp, partielle)
        : definirSurchargeCellule(miseEnPage, cible.idLigne, cible.cleChamp, partielle),
    );
  }

  definirDensite(densite: Densite): void {
    this.enregistrer(definirDensite(this.instantane.miseEnPage, densite));
  }

  reinitialiser(): void {
    this.publier({
      miseEnPage: reinitialiserMiseEnPage(this.moduleId, this.stockage ?? undefined),
    });
  }

  /** Re-reads storage (another tab or the settings screen may have changed it). */
  relire(): void {
    this.publier({ miseEnPage: lireMiseEnPage(this.moduleId, this.stockage ?? undefined) });
  }
}

const etats = new Map<string, EtatAlignement>();

export function etatAlignement(moduleId: string): EtatAlignement {
  let etat = etats.get(moduleId);
  if (!etat) {
    etat = new EtatAlignement(moduleId);
    etats.set(moduleId, etat);
  }
  return etat;
}
