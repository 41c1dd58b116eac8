// The home summary: one row per module with its record count and its
// indicators, the club's name and total in label boxes, a totals row.
import { calculerIndicateurs, catalogueModules, type DefinitionModule } from '../core';
import { aujourdhui, formaterMontant, formaterNombreFr } from '../format';
import { nomFichierSynthese, PREFIXE_DOCUMENTS } from './noms-fichiers';
import type { OptionsDocument, Orientation, Structure } from './types';

export interface DemandeSynthese {
  structure: Structure;
  /** Every record of each module table, training records included (they are left out here). */
  fiches: Readonly<Record<string, readonly Record<string, unknown>[]>>;
  application: { nom: string; version: string };
  orientation?: Orientation;
  modules?: readonly DefinitionModule[];
  dateDocument?: string;
}

/**
 * Indicators of one module: computed on the real records, or on all of them
 * when every record is an example (a device showing only the examples).
 */
export function indicateursSynthese(
  module: DefinitionModule,
  fiches: readonly Record<string, unknown>[],
  devise: string,
): string {
  const reelles = fiches.filter((f) => f.est_exemple !== true);
  const base = reelles.length > 0 ? reelles : fiches;
  const textes = calculerIndicateurs(module, base).map(
    (k) =>
      `${k.libelle} : ${k.estMontant ? formaterMontant(k.valeur, devise) : formaterNombreFr(k.valeur, 2)}`,
  );
  return textes.length > 0 ? textes.join(' · ') : '—';
}

export function construireSynthese(demande: DemandeSynthese): OptionsDocument {
  const modules = demande.modules ?? catalogueModules;
  const s = demande.structure;
  let total = 0;
  const lignes = modules.map((m) => {
    const fiches = (demande.fiches[m.table] ?? []).filter((f) => f.est_formation !== true);
    total += fiches.length;
    return [
      m.nom,
      m.objetCentral,
      formaterNombreFr(fiches.length),
      indicateursSynthese(m, fiches, s.devise),
    ];
  });
  return {
    titre: `Rapport de synthèse — ${s.nomOrganisme}`,
    sousTitre: `${demande.application.nom} (v${demande.application.version})`,
    reference: `SYN-${PREFIXE_DOCUMENTS}`,
    dateDocument: demande.dateDocument ?? aujourdhui(),
    structure: s,
    orientation: demande.orientation ?? 'portrait',
    pairesFiche: [
      { libelle: 'Entreprise / Structure', valeur: s.nomOrganisme },
      { libelle: 'Total enregistrements', valeur: `${formaterNombreFr(total)} dossier(s)` },
    ],
    entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
    alignements: ['left', 'left', 'right', 'left'],
    lignes,
    ligneTotaux: ['TOTAL GÉNÉRAL', '', formaterNombreFr(total), ''],
    signable: true,
  };
}

/** The saved and shared file name of the summary in its orientation. */
export function nomFichierSyntheseDocument(doc: Pick<OptionsDocument, 'orientation'>): string {
  return nomFichierSynthese(doc.orientation);
}
