// Where the module view reads and writes records. On the owner's device that
// is the local store; a collaborator device hands in its own source that sends
// mutations over the network instead.
import type { DefinitionModule, IndicateursStockes, ValeursFiche } from '../../core';
import {
  enregistrerFiche,
  supprimerFiches,
  enregistrerFiches,
  lireFiches,
  lireIndicateursStockes,
  lirePremieresFiches,
} from '../../core';

export type ReponseEnregistrement =
  | { ok: true; fiche: ValeursFiche; message?: string }
  | {
      ok: false;
      message?: string;
      conflit?: boolean;
      /** The values went on elsewhere (a conflict's dialog): the form closes to the list. */
      fermerFormulaire?: boolean;
    };

export interface ReponseSuppression {
  ok: boolean;
  message?: string;
}

export interface ContexteEcriture {
  utilisateur: string;
  modeFormation: boolean;
  /** Version the edit started from; absent when creating. */
  versionBase?: number;
}

export interface SourceFiches {
  lire(module: DefinitionModule, modeFormation: boolean): Promise<ValeursFiche[]>;
  /**
   * The first rows of the list in the module's default sort (real records),
   * read without reading the whole table. The whole read follows it.
   */
  lirePremieres?(module: DefinitionModule, nombre: number): Promise<ValeursFiche[]>;
  /**
   * The KPIs and record count of the whole list (nothing typed, no filter),
   * computed without reading the records; null when they cannot be.
   */
  lireIndicateurs?(
    module: DefinitionModule,
    modeFormation: boolean,
  ): Promise<IndicateursStockes | null>;
  enregistrer(
    module: DefinitionModule,
    valeurs: ValeursFiche,
    contexte: ContexteEcriture,
  ): Promise<ReponseEnregistrement>;
  supprimer(
    module: DefinitionModule,
    ids: readonly string[],
    utilisateur: string,
  ): Promise<ReponseSuppression>;
  /**
   * Creates many records at once, all or none, and returns how many were
   * saved. A source without it gets one `enregistrer` call per record.
   */
  enregistrerLot?(
    module: DefinitionModule,
    valeurs: readonly ValeursFiche[],
    contexte: ContexteEcriture,
  ): Promise<number>;
}

export const sourceLocale: SourceFiches = {
  async lire(module, modeFormation) {
    return await lireFiches(module.table, { formation: modeFormation ? 'seulement' : 'exclure' });
  },
  async lirePremieres(module, nombre) {
    return await lirePremieresFiches(module.table, nombre);
  },
  async lireIndicateurs(module, modeFormation) {
    return await lireIndicateursStockes(module.table, modeFormation);
  },
  async enregistrer(module, valeurs, contexte) {
    const fiche = await enregistrerFiche(
      module.table,
      valeurs,
      contexte.utilisateur,
      contexte.modeFormation,
    );
    return { ok: true, fiche };
  },
  async supprimer(module, ids, utilisateur) {
    await supprimerFiches(module.table, ids, utilisateur);
    return { ok: true };
  },
  async enregistrerLot(module, valeurs, contexte) {
    const fiches = await enregistrerFiches(module.table, valeurs, contexte.utilisateur, {
      modeFormation: contexte.modeFormation,
    });
    return fiches.length;
  },
};
