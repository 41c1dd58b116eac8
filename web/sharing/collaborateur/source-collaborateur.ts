// The record source the module views use on a collaborator device, in
// place of the local store's: reads come from the shared copy, saves and
// deletions leave as mutations through the client.
import {
  TABLE_DISPONIBILITES,
  versionSuivante,
  type DefinitionModule,
  type Disponibilite,
  type ValeursFiche,
} from '../../core';
import { uuid } from '../../security';
import type { MutationCollaborateur } from '../protocole/mutation';
import type { DemandeDisponibilite, IssueDisponibilite } from './disponibilite-telephone';
import { MESSAGES_COLLABORATEUR } from './messages';

export type ReponseMutation =
  | { ok: true; record: ValeursFiche; message?: string; horsLigne?: boolean }
  | { ok: false; message: string; conflit?: boolean };

/** What the source needs of the client: the shared tables as shown, and the sending of one change. */
export interface ClientEnvoi {
  readonly etat: {
    tables: Record<string, ValeursFiche[]>;
    compte: Record<string, unknown> | null;
  };
  envoyerMutation(mutation: MutationCollaborateur): Promise<ReponseMutation>;
  repondreDisponibilite(demande: DemandeDisponibilite): Promise<IssueDisponibilite>;
}

/** The record an edit or a creation sends, laid over the shared copy so no member is lost. */
export function ficheAEnvoyer(
  tables: Readonly<Record<string, ValeursFiche[]>>,
  table: string,
  valeurs: ValeursFiche,
  versionBase: number | undefined,
  maintenant: string,
): ValeursFiche {
  const idDonne = typeof valeurs.id === 'string' && valeurs.id !== '' ? valeurs.id : '';
  const existant = idDonne ? tables[table]?.find((f) => String(f.id) === idDonne) : undefined;
  // A carried op_uuid that is the shared copy's own would read as a replay
  // on the server and the edit would be dropped as already applied.
  const opDonne = typeof valeurs.op_uuid === 'string' ? valeurs.op_uuid : '';
  const opUuid = opDonne && opDonne !== existant?.op_uuid ? opDonne : uuid();
  return {
    ...existant,
    ...valeurs,
    id: idDonne || uuid(),
    op_uuid: opUuid,
    // The store's rule, standing on the version the edit started from.
    version_enregistrement: versionSuivante({
      stockee: versionBase !== undefined ? { version_enregistrement: versionBase } : null,
      versionBase,
    }),
    cree_le: typeof valeurs.cree_le === 'string' && valeurs.cree_le ? valeurs.cree_le : maintenant,
    modifie_le: maintenant,
    est_formation: false,
  };
}

/** The module views' record source on a collaborator device. */
export function sourceCollaborateur(client: ClientEnvoi): SourceCollaborateur {
  return {
    disponibilites: {
      lire: () =>
        Promise.resolve({
          reponses: (client.etat.tables[TABLE_DISPONIBILITES] ?? []) as Disponibilite[],
          compteId: String(client.etat.compte?.id ?? ''),
        }),
      repondre: (demande) => client.repondreDisponibilite(demande),
    },
    lire: (module, modeFormation) =>
      Promise.resolve(modeFormation ? [] : (client.etat.tables[module.table] ?? [])),
    enregistrer: async (module, valeurs, contexte) => {
      if (contexte.modeFormation) return { ok: false, message: MESSAGES_COLLABORATEUR.formation };
      const maintenant = new Date().toISOString();
      const record = ficheAEnvoyer(
        client.etat.tables,
        module.table,
        valeurs,
        contexte.versionBase,
        maintenant,
      );
      const r = await client.envoyerMutation({
        op_uuid: String(record.op_uuid),
        type: 'upsert',
        table: module.table,
        record,
        ...(contexte.versionBase !== undefined ? { base_version: contexte.versionBase } : {}),
        cree_le: maintenant,
      });
      // After a conflict the form's values live on in the dialog's local
      // side; left open, the form would save them again on the old version.
      return r.ok
        ? { ok: true, fiche: r.record, ...(r.message ? { message: r.message } : {}) }
        : {
            ok: false,
            message: r.message,
            ...(r.conflit ? { conflit: true, fermerFormulaire: true } : {}),
          };
    },
    supprimer: async (module, ids) => {
      for (const id of ids) {
        const r = await client.envoyerMutation({
          op_uuid: uuid(),
          type: 'delete',
          table: module.table,
          id: String(id),
          cree_le: new Date().toISOString(),
        });
        if (!r.ok)
          return { ok: false, message: r.message || MESSAGES_COLLABORATEUR.suppressionRefusee };
      }
      return { ok: true };
    },
  };
}

/** The phone's side of the teammates' answers, as the home screen uses it. */
export interface AccesDisponibilites {
  lire(): Promise<{ reponses: Disponibilite[]; compteId: string }>;
  repondre(demande: DemandeDisponibilite): Promise<{ ok: boolean; message: string }>;
}

/** Same shape as the module view's record source, so it plugs in where the store's does. */
export interface SourceCollaborateur {
  disponibilites?: AccesDisponibilites;
  lire(module: DefinitionModule, modeFormation: boolean): Promise<ValeursFiche[]>;
  enregistrer(
    module: DefinitionModule,
    valeurs: ValeursFiche,
    contexte: { utilisateur: string; modeFormation: boolean; versionBase?: number },
  ): Promise<
    | { ok: true; fiche: ValeursFiche; message?: string }
    | { ok: false; message?: string; conflit?: boolean; fermerFormulaire?: boolean }
  >;
  supprimer(
    module: DefinitionModule,
    ids: readonly string[],
    utilisateur: string,
  ): Promise<{ ok: boolean; message?: string }>;
}
