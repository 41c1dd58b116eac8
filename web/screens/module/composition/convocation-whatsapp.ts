// The squad called up for a match, as one WhatsApp message: who plays (the
// line-up's starters and bench, or, without a line-up, every player who is
// fit), when and where. A match has no kick-off field: a time written in
// its pitch or notes is used, else the message says the time is to come.
import { lireDateFr } from '../../accueil/chiffres-saison';
import { lireHeure } from '../../accueil/calendrier-ics';
import {
  resoudreSchema,
  texteNumero,
  type CompositionMatch,
  type JoueurCompose,
} from '../../../documents';
import type { ValeursFiche } from '../../../core';
import { STATUTS_INAPTES, type JoueurEffectif } from './regles-composition';

export const HEURE_A_CONFIRMER = 'heure à confirmer';
export const TERRAIN_A_CONFIRMER = 'terrain à confirmer';

const texte = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');
const deux = (n: number) => String(n).padStart(2, '0');

/** "samedi 12/12/2026", or the text as typed when it is not a date. */
function jourDuMatch(valeur: unknown): string {
  const d = lireDateFr(valeur);
  if (!d) return texte(valeur) || 'date à confirmer';
  const jour = d.toLocaleDateString('fr-FR', { weekday: 'long' });
  return `${jour} ${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`;
}

function heureDuMatch(match: ValeursFiche): string {
  const minutes = lireHeure(match.terrain_lieu) ?? lireHeure(match.observations);
  return minutes === null
    ? HEURE_A_CONFIRMER
    : `${deux(Math.floor(minutes / 60))}h${deux(minutes % 60)}`;
}

function ligneJoueur(j: JoueurCompose, poste?: string): string {
  const numero = j.numero === null ? '' : `n° ${texteNumero(j.numero)} `;
  return `- ${poste ? `${poste} · ` : ''}${numero}${j.nom}`;
}

const parNumero = <T extends { numero: number | null; nom: string }>(a: T, b: T) =>
  (a.numero ?? 999) - (b.numero ?? 999) || a.nom.localeCompare(b.nom, 'fr');

export function messageConvocation(
  match: ValeursFiche,
  composition: CompositionMatch,
  effectif: readonly JoueurEffectif[],
  nomClub: string,
): string {
  const adversaire = texte(match.adversaire_nom) || 'adversaire à confirmer';
  const competition = texte(match.nom_tournoi);
  const lignes = [
    `*Convocation — ${texte(nomClub) || 'Notre équipe'}*`,
    `Match contre ${adversaire}${competition ? ` (${competition})` : ''}`,
    `Date : ${jourDuMatch(match.date_match)} · ${heureDuMatch(match)}`,
    `Terrain : ${texte(match.terrain_lieu) || TERRAIN_A_CONFIRMER}`,
    '',
  ];
  if (composition.titulaires.length + composition.remplacants.length > 0) {
    lignes.push(`*Titulaires (${composition.titulaires.length}) — ${composition.schema}*`);
    // From the goal out, as the scheme lists its positions.
    const ordre = resoudreSchema(composition.schema).postes.map((p) => p.code);
    const titulaires = [...composition.titulaires].sort(
      (a, b) => ordre.indexOf(a.poste) - ordre.indexOf(b.poste),
    );
    for (const t of titulaires) lignes.push(ligneJoueur(t, t.poste));
    if (composition.titulaires.length === 0) lignes.push('- aucun titulaire désigné');
    lignes.push('', `*Remplaçants (${composition.remplacants.length})*`);
    for (const r of composition.remplacants) lignes.push(ligneJoueur(r));
    if (composition.remplacants.length === 0) lignes.push('- aucun remplaçant');
  } else {
    const aptes = effectif
      .filter((j) => !(STATUTS_INAPTES as readonly string[]).includes(j.statut))
      .sort(parNumero);
    lignes.push(`*Joueurs convoqués (${aptes.length})*`);
    for (const j of aptes) {
      lignes.push(
        ligneJoueur({ joueur_id: j.id, nom: j.nom, numero: j.numero, poste_terrain: '' }),
      );
    }
    if (aptes.length === 0) lignes.push('- aucun joueur disponible dans l’effectif');
  }
  lignes.push('', 'Merci de confirmer votre présence.');
  return lignes.join('\n');
}
