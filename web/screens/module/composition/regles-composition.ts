// The line-up editor's rules, apart from the screen: placing a player on a
// position or on the bench, the roster check when the editor opens, and the
// warnings (a player who cannot play, one shirt number worn twice).
import { lireNombre, type ValeursFiche } from '../../../core';
import type { CompositionMatch, JoueurCompose, PlaceTitulaire } from '../../../documents';
import { texteNettoye } from '../../../commun';

export const STATUTS_INAPTES = ['Blessé / Repos', 'Suspendu (cartons)'] as const;

export interface JoueurEffectif {
  id: string;
  nom: string;
  numero: number | null;
  statut: string;
  poste_terrain: string;
}

export function joueurDeFiche(f: ValeursFiche): JoueurEffectif {
  const brut = f.numero_maillot;
  const vide = brut === undefined || brut === null || brut === '';
  return {
    id: String(f.id ?? ''),
    nom: texteNettoye(f.nom_surnom) || texteNettoye(f.code_joueur) || 'Joueur sans nom',
    numero: vide ? null : Math.floor(lireNombre(brut)),
    statut: texteNettoye(f.statut),
    poste_terrain: texteNettoye(f.poste_terrain),
  };
}

function compose(j: JoueurEffectif): JoueurCompose {
  return { joueur_id: j.id, nom: j.nom, numero: j.numero, poste_terrain: j.poste_terrain };
}

/**
 * The stored line-up against today's roster: names and numbers as the roster
 * now holds them; a player whose sheet was deleted leaves the line-up, and
 * the message names him so the coach knows why.
 */
export function confronterEffectif(
  composition: CompositionMatch,
  effectif: readonly JoueurEffectif[],
): { composition: CompositionMatch; messages: string[] } {
  const parId = new Map(effectif.map((j) => [j.id, j]));
  const messages: string[] = [];
  const garder = <T extends JoueurCompose>(x: T): T | null => {
    const j = parId.get(x.joueur_id);
    if (!j) {
      messages.push(
        `${x.nom} ne figure plus dans l'effectif (fiche supprimée) : retiré de la composition.`,
      );
      return null;
    }
    return { ...x, ...compose(j) };
  };
  return {
    composition: {
      schema: composition.schema,
      titulaires: composition.titulaires.map(garder).filter((x): x is PlaceTitulaire => !!x),
      remplacants: composition.remplacants.map(garder).filter((x): x is JoueurCompose => !!x),
    },
    messages,
  };
}

export function retirer(c: CompositionMatch, joueurId: string): CompositionMatch {
  return {
    ...c,
    titulaires: c.titulaires.filter((t) => t.joueur_id !== joueurId),
    remplacants: c.remplacants.filter((r) => r.joueur_id !== joueurId),
  };
}

/**
 * Puts a player on a position. A player moved from another position swaps
 * with whoever held this one; a player coming from the roster or the bench
 * sends the holder back to the roster.
 */
export function placer(
  c: CompositionMatch,
  joueur: JoueurEffectif,
  poste: string,
): CompositionMatch {
  const depuis = c.titulaires.find((t) => t.joueur_id === joueur.id)?.poste;
  const occupant = c.titulaires.find((t) => t.poste === poste);
  const sans = retirer(c, joueur.id);
  let titulaires = sans.titulaires.filter((t) => t.poste !== poste);
  if (occupant && depuis && occupant.joueur_id !== joueur.id) {
    titulaires = [...titulaires, { ...occupant, poste: depuis }];
  }
  return { ...sans, titulaires: [...titulaires, { ...compose(joueur), poste }] };
}

export function mettreSurBanc(c: CompositionMatch, joueur: JoueurEffectif): CompositionMatch {
  const sans = retirer(c, joueur.id);
  return { ...sans, remplacants: [...sans.remplacants, compose(joueur)] };
}

/** Swaps the holders of two positions (either may be empty). */
export function echangerPostes(c: CompositionMatch, a: string, b: string): CompositionMatch {
  return {
    ...c,
    titulaires: c.titulaires.map((t) =>
      t.poste === a ? { ...t, poste: b } : t.poste === b ? { ...t, poste: a } : t,
    ),
  };
}

export function avertissementsComposition(
  c: CompositionMatch,
  effectif: readonly JoueurEffectif[],
): string[] {
  const parId = new Map(effectif.map((j) => [j.id, j]));
  const tous: JoueurCompose[] = [...c.titulaires, ...c.remplacants];
  const messages: string[] = [];
  for (const x of tous) {
    const statut = parId.get(x.joueur_id)?.statut ?? '';
    if ((STATUTS_INAPTES as readonly string[]).includes(statut)) {
      messages.push(`Attention : ${x.nom} est « ${statut} » et ne devrait pas jouer.`);
    }
  }
  const parNumero = new Map<number, string[]>();
  for (const x of tous) {
    if (x.numero === null) continue;
    parNumero.set(x.numero, [...(parNumero.get(x.numero) ?? []), x.nom]);
  }
  for (const [numero, noms] of parNumero) {
    if (noms.length > 1) {
      messages.push(`Attention : le maillot n° ${numero} est porté par ${noms.join(' et ')}.`);
    }
  }
  return messages;
}
