// Colour and short label of a status badge, decided from the status text alone
// so that statuses arriving from imports or peers still get a sensible badge.
export type CouleurBadge = 'vert' | 'orange' | 'rouge' | 'gris';

/** Lower case without accents, so "réparation" and "reparation" match alike. */
function simplifier(texte: string): string {
  return texte
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
}

const REGLES_COULEUR: ReadonlyArray<[CouleurBadge, readonly string[]]> = [
  ['vert', ['pay', 'valid', 'term', 'actif', 'service', 'confirm', 'conform', 'vers']],
  [
    'orange',
    ['attent', 'cours', 'bas', 'planif', 'garage', 'repar', 'partiel', 'acquis', 'declar', 'suivi'],
  ],
  ['rouge', ['annul', 'rejet', 'retard', 'suspend', 'impay']],
  ['gris', ['archiv', 'clos', 'clotur']],
];

export function couleurBadge(statut: string): CouleurBadge | null {
  const t = simplifier(statut);
  for (const [couleur, motifs] of REGLES_COULEUR) {
    if (motifs.some((m) => t.includes(m))) return couleur;
  }
  return null;
}

const REGLES_LIBELLE: ReadonlyArray<[string, readonly string[]]> = [
  ['Conforme', ['conforme', 'en regle']],
  ['Acquisition', ['acquisition']],
  ['Partiel', ['partiel']],
  ['Réparation', ['reparation', 'garage', 'immobilis', 'maintenance']],
  ['Déclaré', ['declare', 'signale']],
  ['Versée', ['versee', 'contribution vers']],
  ['Versé', ['verse', 'encaisse', 'solde']],
  ['Clos', ['clos', 'cloture', 'archive', 'resolu', 'termine']],
  ['Actif', ['en service', 'actif', 'active', 'exploitation']],
  ['En attente', ['attente', 'a valider', 'a prevoir']],
  ['En cours', ['en cours', 'suivi']],
  ['Retard', ['retard', 'impaye', 'arriere', 'echu']],
  // A suspended player is not a cancelled one: the phone's short badge says so.
  ['Suspendu', ['suspendu']],
  ['Annulé', ['annule', 'rejete', 'resilie']],
  ['Payé', ['paye', 'regle']],
  ['Validé', ['valide', 'confirme', 'approuve']],
];

const LONGUEUR_MAX_LIBELLE_COURT = 12;
const LONGUEUR_MIN_PREMIER_MOT = 4;

export function libelleCourtStatut(statut: string): string {
  const t = simplifier(statut);
  for (const [libelle, motifs] of REGLES_LIBELLE) {
    if (motifs.some((m) => t.includes(m))) return libelle;
  }
  if (statut.length <= LONGUEUR_MAX_LIBELLE_COURT) return statut;
  const premier = statut.split(/[\s\-/]+/).find((m) => m !== '') ?? '';
  if (premier.length >= LONGUEUR_MIN_PREMIER_MOT && premier.length <= LONGUEUR_MAX_LIBELLE_COURT) {
    return premier;
  }
  return statut;
}
