// Per-module list state remembered for the life of the page (never stored):
// coming back to a module finds the same search, filter, sort and scroll.
import type { DefinitionModule, SensTri } from '../../core';
import { FILTRE_TOUS } from './lignes';

export interface EtatVueMemorise {
  recherche: string;
  filtre: string;
  colonne: string;
  sens: SensTri;
  defilement: number;
}

export class MemoireVues {
  private readonly etats = new Map<string, EtatVueMemorise>();

  lire(module: DefinitionModule): EtatVueMemorise {
    return (
      this.etats.get(module.id) ?? {
        recherche: '',
        filtre: FILTRE_TOUS,
        colonne: module.triDefaut.colonne,
        sens: module.triDefaut.sens ?? 'desc',
        defilement: 0,
      }
    );
  }

  ecrire(moduleId: string, etat: EtatVueMemorise): void {
    this.etats.set(moduleId, { ...etat });
  }

  vider(): void {
    this.etats.clear();
  }
}

/** One memory for the page; tests empty it with `vider()`. */
export const memoireVues = new MemoireVues();
