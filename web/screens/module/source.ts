// Where the module view reads and writes records. On the owner's device that
// is the local store; a collaborator device hands in its own source that sends
// mutations over the network instead.
import type { DefinitionModule, IndicateursStockes, ValeursFiche } from '../../core';
import { conflitDepuisEcartee, type ConflitSync } from '../../backup';
import { partagePrincipal, type AccesDisponibilites } from '../../sharing';
import { texteErreur } from '../../commun';
import {
  auteurDerniereEcriture,
  enregistrerFicheJugee,
  SOURCE_APPAREIL_MAITRE,
  supprimerFiches,
  surveillerTables,
  enregistrerFiches,
  lireFiches,
  lireFichesParCles,
  lireIndicateursStockes,
  lirePremieresFiches,
} from '../../core';

export type ReponseEnregistrement =
  | { ok: true; fiche: ValeursFiche; message?: string }
  | {
      ok: false;
      message?: string;
      conflit?: boolean;
      /** The owner's stale save, for the conflict queue. */
      conflitSync?: ConflitSync;
      /** The values went on elsewhere (a conflict's dialog): the form closes to the list. */
      fermerFormulaire?: boolean;
    };

export const MESSAGE_CONFLIT_DETECTE =
  'Conflit détecté : choisissez la version dans la fenêtre de résolution.';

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
  /** On a phone: this account's answers for matches and sessions, and the way to send one. */
  disponibilites?: AccesDisponibilites;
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
  /**
   * Calls `rappel` after each committed change of the module's records,
   * from anywhere (a phone's change applied, a package), with the ids it
   * touched (`null`: the whole table may have changed); returns the
   * function that stops it. A source without it is read again only when
   * the screen asks.
   */
  surveiller?(
    module: DefinitionModule,
    rappel: (cles: ReadonlySet<string> | null) => void,
  ): () => void;
  /** The records with these ids (`undefined` where gone), read without the whole table. */
  lireParCles?(
    module: DefinitionModule,
    modeFormation: boolean,
    ids: readonly string[],
  ): Promise<(ValeursFiche | undefined)[]>;
  /** Who last changed the record, named for people ("Appareil maître" for this device). */
  auteurModification?(module: DefinitionModule, id: string, utilisateur: string): Promise<string>;
  supprimer(
    module: DefinitionModule,
    ids: readonly string[],
    utilisateur: string,
  ): Promise<ReponseSuppression>;
  /**
   * Creates or revises many records at once, all or none, and returns how
   * many were saved. A source without it gets one `enregistrer` call per record.
   */
  enregistrerLot?(
    module: DefinitionModule,
    valeurs: readonly ValeursFiche[],
    contexte: ContexteEcriture,
    /** Entries journalled with the records, in their transaction. */
    journalLot?: readonly (readonly [action: string, cible: string, details: string])[],
  ): Promise<number>;
}

/**
 * A source's save as its answer record, whatever happens: a source may
 * reject (a store or network failure), and that reads as a refusal whose
 * message is `echec` followed by the failure's text. Screens save through
 * this, so that they handle one form of failure.
 */
export async function enregistrerDansSource(
  source: SourceFiches,
  module: DefinitionModule,
  valeurs: ValeursFiche,
  contexte: ContexteEcriture,
  echec: string,
): Promise<ReponseEnregistrement> {
  try {
    return await source.enregistrer(module, valeurs, contexte);
  } catch (erreur) {
    return { ok: false, message: `${echec} : ${texteErreur(erreur)}` };
  }
}

/** A source's deletion as its answer record; a rejection reads as "Suppression impossible". */
export async function supprimerDansSource(
  source: SourceFiches,
  module: DefinitionModule,
  ids: readonly string[],
  utilisateur: string,
): Promise<ReponseSuppression> {
  try {
    return await source.supprimer(module, ids, utilisateur);
  } catch (erreur) {
    return { ok: false, message: `Suppression impossible : ${texteErreur(erreur)}` };
  }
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
    // The save names the version the form was opened on: the store sets a
    // stale one aside for the conflict dialog instead of writing over.
    const r = await enregistrerFicheJugee(module.table, valeurs, contexte.utilisateur, {
      versionBase: contexte.versionBase,
      source: SOURCE_APPAREIL_MAITRE,
      modeFormation: contexte.modeFormation,
    });
    if (r.ok) return { ok: true, fiche: r.fiche };
    return {
      ok: false,
      conflit: true,
      message: MESSAGE_CONFLIT_DETECTE,
      conflitSync: conflitDepuisEcartee(r.ecartee, contexte.versionBase),
    };
  },
  surveiller(module, rappel) {
    return surveillerTables([module.table], (tables) => rappel(tables.get(module.table) ?? null));
  },
  async lireParCles(module, modeFormation, ids) {
    return await lireFichesParCles(module.table, ids, {
      formation: modeFormation ? 'seulement' : 'exclure',
    });
  },
  async auteurModification(module, id, utilisateur) {
    const auteur = await auteurDerniereEcriture(module.table, id);
    if (!auteur || auteur === utilisateur || auteur === 'proprietaire') {
      return SOURCE_APPAREIL_MAITRE;
    }
    // The phone is named when the collaborator holds exactly one session.
    const appareils = (partagePrincipal()?.etat.sessions ?? [])
      .filter((s): s is Record<string, unknown> => !!s && typeof s === 'object')
      .filter((s) => s.identifiant === auteur)
      .map((s) => (typeof s.device_label === 'string' ? s.device_label : ''));
    return appareils.length === 1 && appareils[0] ? `${appareils[0]} (${auteur})` : auteur;
  },
  async supprimer(module, ids, utilisateur) {
    await supprimerFiches(module.table, ids, utilisateur);
    return { ok: true };
  },
  async enregistrerLot(module, valeurs, contexte, journalLot) {
    const fiches = await enregistrerFiches(module.table, valeurs, contexte.utilisateur, {
      modeFormation: contexte.modeFormation,
      journalLot,
    });
    return fiches.length;
  },
};
