// A match's line-up: the positions of each tactical scheme on a pitch, the
// `composition` member kept on the match record (read back through one
// restore step that drops what it cannot place and says so), the pitch as an
// SVG picture, and the starters and substitutes added to the match sheet.
//
// The stored line-up carries each player's name and number as placed, so the
// match sheet prints without reading the roster; the editor checks the
// names against the roster when it opens.
import type { FicheSource, OptionsDocument, SectionDocument } from './types';
import { texteNettoye } from '../commun';

export interface PosteSchema {
  /** Short code printed on the pitch and in the lists ("GB", "DCG", ...). */
  code: string;
  libelle: string;
  /** 0 left touchline, 1 right touchline. */
  x: number;
  /** 0 the opponent's goal line, 1 our own. */
  y: number;
}

const p = (code: string, libelle: string, x: number, y: number): PosteSchema => ({
  code,
  libelle,
  x,
  y,
});

const GARDIEN = p('GB', 'Gardien de but', 0.5, 0.9);
const QUATRE_DEFENSEURS = [
  p('DG', 'Latéral gauche', 0.14, 0.72),
  p('DCG', 'Défenseur central gauche', 0.38, 0.76),
  p('DCD', 'Défenseur central droit', 0.62, 0.76),
  p('DD', 'Latéral droit', 0.86, 0.72),
];

/** The schemes of the match form's list, in its order; the first is the default. */
export const SCHEMAS_TACTIQUES: Readonly<Record<string, readonly PosteSchema[]>> = {
  '4-3-3 Offensif': [
    GARDIEN,
    ...QUATRE_DEFENSEURS,
    p('MG', 'Milieu gauche', 0.26, 0.52),
    p('MC', 'Milieu axial', 0.5, 0.56),
    p('MD', 'Milieu droit', 0.74, 0.52),
    p('AG', 'Ailier gauche', 0.18, 0.28),
    p('BU', 'Avant-centre', 0.5, 0.2),
    p('AD', 'Ailier droit', 0.82, 0.28),
  ],
  '4-4-2 Classique': [
    GARDIEN,
    ...QUATRE_DEFENSEURS,
    p('MG', 'Milieu gauche', 0.14, 0.48),
    p('MCG', 'Milieu central gauche', 0.38, 0.52),
    p('MCD', 'Milieu central droit', 0.62, 0.52),
    p('MD', 'Milieu droit', 0.86, 0.48),
    p('ATG', 'Attaquant gauche', 0.38, 0.24),
    p('ATD', 'Attaquant droit', 0.62, 0.24),
  ],
  '4-2-3-1 Équilibré': [
    GARDIEN,
    ...QUATRE_DEFENSEURS,
    p('MDG', 'Milieu défensif gauche', 0.38, 0.58),
    p('MDD', 'Milieu défensif droit', 0.62, 0.58),
    p('MOG', 'Milieu offensif gauche', 0.18, 0.38),
    p('MOC', 'Meneur de jeu', 0.5, 0.4),
    p('MOD', 'Milieu offensif droit', 0.82, 0.38),
    p('BU', 'Avant-centre', 0.5, 0.18),
  ],
  '3-5-2 Pressing': [
    GARDIEN,
    p('DCG', 'Défenseur central gauche', 0.24, 0.74),
    p('DC', 'Défenseur central', 0.5, 0.77),
    p('DCD', 'Défenseur central droit', 0.76, 0.74),
    p('PG', 'Piston gauche', 0.1, 0.48),
    p('MCG', 'Milieu central gauche', 0.32, 0.55),
    p('MC', 'Milieu axial', 0.5, 0.46),
    p('MCD', 'Milieu central droit', 0.68, 0.55),
    p('PD', 'Piston droit', 0.9, 0.48),
    p('ATG', 'Attaquant gauche', 0.38, 0.22),
    p('ATD', 'Attaquant droit', 0.62, 0.22),
  ],
  'Foot à 7 / Petit camp': [
    GARDIEN,
    p('DG', 'Défenseur gauche', 0.24, 0.7),
    p('DC', 'Défenseur central', 0.5, 0.74),
    p('DD', 'Défenseur droit', 0.76, 0.7),
    p('MG', 'Milieu gauche', 0.3, 0.46),
    p('MD', 'Milieu droit', 0.7, 0.46),
    p('BU', 'Avant-centre', 0.5, 0.22),
  ],
};

export const SCHEMA_DEFAUT = '4-3-3 Offensif';
/** The record member that holds the line-up. */
export const CLE_COMPOSITION = 'composition';

export interface JoueurCompose {
  joueur_id: string;
  nom: string;
  numero: number | null;
  /** The player's main position on the roster, printed for substitutes. */
  poste_terrain: string;
}

export interface PlaceTitulaire extends JoueurCompose {
  /** Code of the position in the scheme. */
  poste: string;
}

export interface CompositionMatch {
  schema: string;
  titulaires: PlaceTitulaire[];
  remplacants: JoueurCompose[];
}

export interface SchemaResolu {
  schema: string;
  postes: readonly PosteSchema[];
  /** Set when the match names a scheme the catalogue does not hold. */
  message?: string;
}

export function resoudreSchema(valeur: unknown): SchemaResolu {
  const nom = texteNettoye(valeur);
  const postes = SCHEMAS_TACTIQUES[nom];
  if (postes) return { schema: nom, postes };
  return {
    schema: SCHEMA_DEFAUT,
    postes: SCHEMAS_TACTIQUES[SCHEMA_DEFAUT] as readonly PosteSchema[],
    message: nom
      ? `Schéma tactique « ${nom} » inconnu : le terrain est dessiné en ${SCHEMA_DEFAUT}.`
      : `Aucun schéma tactique sur ce match : le terrain est dessiné en ${SCHEMA_DEFAUT}.`,
  };
}

function lireJoueur(brut: unknown): JoueurCompose | null {
  if (!brut || typeof brut !== 'object') return null;
  const o = brut as Record<string, unknown>;
  const id = texteNettoye(o.joueur_id);
  if (!id) return null;
  const n = typeof o.numero === 'number' ? o.numero : Number(o.numero);
  return {
    joueur_id: id,
    nom: texteNettoye(o.nom) || 'Joueur sans nom',
    numero: Number.isInteger(n) && n >= 0 && o.numero !== '' && o.numero !== null ? n : null,
    poste_terrain: texteNettoye(o.poste_terrain),
  };
}

/**
 * The line-up stored on a match, made safe to show and edit for the match's
 * scheme: a starter on a position the scheme lacks goes to the bench, a
 * player named twice keeps his first place, anything unreadable is dropped.
 */
export function lireComposition(
  valeur: unknown,
  schemaMatch: unknown,
): { composition: CompositionMatch; messages: string[] } {
  const { schema, postes, message } = resoudreSchema(schemaMatch);
  const messages: string[] = message ? [message] : [];
  const composition: CompositionMatch = { schema, titulaires: [], remplacants: [] };
  if (!valeur || typeof valeur !== 'object') return { composition, messages };
  const o = valeur as Record<string, unknown>;
  const codes = new Set(postes.map((x) => x.code));
  const vus = new Set<string>();
  const pris = new Set<string>();
  for (const brut of Array.isArray(o.titulaires) ? o.titulaires : []) {
    const j = lireJoueur(brut);
    if (!j || vus.has(j.joueur_id)) continue;
    const poste = texteNettoye((brut as Record<string, unknown>).poste);
    if (!codes.has(poste) || pris.has(poste)) {
      messages.push(`${j.nom} passe sur le banc : son poste n'existe pas en ${schema}.`);
      composition.remplacants.push(j);
    } else {
      composition.titulaires.push({ ...j, poste });
      pris.add(poste);
    }
    vus.add(j.joueur_id);
  }
  for (const brut of Array.isArray(o.remplacants) ? o.remplacants : []) {
    const j = lireJoueur(brut);
    if (!j || vus.has(j.joueur_id)) continue;
    composition.remplacants.push(j);
    vus.add(j.joueur_id);
  }
  return { composition, messages };
}

/** The value stored on the record. */
export function valeurComposition(c: CompositionMatch): Record<string, unknown> {
  return {
    schema: c.schema,
    titulaires: c.titulaires.map((t) => ({ ...t })),
    remplacants: c.remplacants.map((r) => ({ ...r })),
  };
}

export function texteNumero(numero: number | null): string {
  return numero === null ? '—' : String(numero);
}

function echapperXml(t: string): string {
  return t
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}

const LONGUEUR_NOM_TERRAIN_MAX = 14;
export const LARGEUR_TERRAIN_PT = 240;
export const HAUTEUR_TERRAIN_PT = 336;

function nomCourt(nom: string): string {
  return nom.length > LONGUEUR_NOM_TERRAIN_MAX
    ? `${nom.slice(0, LONGUEUR_NOM_TERRAIN_MAX - 1)}…`
    : nom;
}

/**
 * The pitch with every position of the scheme: a filled disc with the shirt
 * number and the name under it for a placed player, an empty ring with the
 * position code otherwise (left blank for a hand-written line-up).
 */
export function svgTerrain(
  postes: readonly PosteSchema[],
  titulaires: readonly PlaceTitulaire[],
  largeur = LARGEUR_TERRAIN_PT,
  hauteur = HAUTEUR_TERRAIN_PT,
): string {
  const m = 10;
  const w = largeur - 2 * m;
  const h = hauteur - 2 * m;
  const ligne = 'stroke="#2E7D32" stroke-width="1.5" fill="none"';
  const surface = (haut: boolean) => {
    const lg = w * 0.6;
    const hg = h * 0.16;
    const lp = w * 0.28;
    const hp = h * 0.06;
    const y0 = haut ? m : m + h - hg;
    const yp = haut ? m : m + h - hp;
    return (
      `<rect x="${m + (w - lg) / 2}" y="${y0}" width="${lg}" height="${hg}" ${ligne}/>` +
      `<rect x="${m + (w - lp) / 2}" y="${yp}" width="${lp}" height="${hp}" ${ligne}/>`
    );
  };
  const parPoste = new Map(titulaires.map((t) => [t.poste, t]));
  const joueurs = postes
    .map((poste) => {
      const cx = m + poste.x * w;
      const cy = m + poste.y * h;
      const t = parPoste.get(poste.code);
      if (!t) {
        return (
          `<circle cx="${cx}" cy="${cy}" r="13" fill="#FFFFFF" stroke="#1D3F91" stroke-width="1.2" stroke-dasharray="3 2"/>` +
          `<text x="${cx}" y="${cy + 3}" text-anchor="middle" font-family="Roboto, Inter" font-size="8" fill="#1D3F91">${echapperXml(poste.code)}</text>`
        );
      }
      return (
        `<circle cx="${cx}" cy="${cy}" r="13" fill="#1D3F91" stroke="#FFFFFF" stroke-width="1.2"/>` +
        `<text x="${cx}" y="${cy + 4}" text-anchor="middle" font-family="Roboto, Inter" font-size="11" font-weight="bold" fill="#FFFFFF">${echapperXml(texteNumero(t.numero))}</text>` +
        `<text x="${cx}" y="${cy + 24}" text-anchor="middle" font-family="Roboto, Inter" font-size="7" fill="#111318">${echapperXml(nomCourt(t.nom))}</text>`
      );
    })
    .join('');
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${largeur}" height="${hauteur}" viewBox="0 0 ${largeur} ${hauteur}">` +
    `<rect x="0" y="0" width="${largeur}" height="${hauteur}" fill="#E8F5E9"/>` +
    `<rect x="${m}" y="${m}" width="${w}" height="${h}" ${ligne}/>` +
    `<line x1="${m}" y1="${m + h / 2}" x2="${m + w}" y2="${m + h / 2}" stroke="#2E7D32" stroke-width="1.5"/>` +
    `<circle cx="${m + w / 2}" cy="${m + h / 2}" r="${w * 0.12}" ${ligne}/>` +
    surface(true) +
    surface(false) +
    joueurs +
    '</svg>'
  );
}

/** "N° 9 · Loukoula — Avant-centre (BU)". */
export function ligneTitulaire(t: PlaceTitulaire, postes: readonly PosteSchema[]): string {
  const poste = postes.find((x) => x.code === t.poste);
  return `N° ${texteNumero(t.numero)} · ${t.nom} — ${poste?.libelle ?? t.poste} (${t.poste})`;
}

export function ligneRemplacant(r: JoueurCompose): string {
  return `N° ${texteNumero(r.numero)} · ${r.nom} — ${r.poste_terrain || 'Poste non renseigné'}`;
}

/**
 * The match sheet with its line-up: the pitch under the match's fields, then
 * the starters (in the scheme's order, goalkeeper first) and substitutes.
 */
export function completerDocumentMatch(doc: OptionsDocument, fiche: FicheSource): OptionsDocument {
  const { composition, messages } = lireComposition(fiche[CLE_COMPOSITION], fiche.schema_tactique);
  const { postes } = resoudreSchema(composition.schema);
  const ordre = new Map(postes.map((x, i) => [x.code, i]));
  const titulaires = [...composition.titulaires].sort(
    (a, b) => (ordre.get(a.poste) ?? 0) - (ordre.get(b.poste) ?? 0),
  );
  const sections: SectionDocument[] = [
    {
      titre: `Composition tactique — ${composition.schema}`,
      paragraphes:
        titulaires.length === 0 && composition.remplacants.length === 0
          ? ['Aucune composition enregistrée : compléter le terrain à la main.', ...messages]
          : messages,
    },
    {
      titre: `Titulaires (${titulaires.length}/${postes.length})`,
      paragraphes: titulaires.length === 0 ? ['Aucun titulaire placé.'] : [],
      points: titulaires.map((t) => ligneTitulaire(t, postes)),
    },
    {
      titre: `Remplaçants (${composition.remplacants.length})`,
      paragraphes: composition.remplacants.length === 0 ? ['Aucun remplaçant inscrit.'] : [],
      points: composition.remplacants.map(ligneRemplacant),
    },
  ];
  return {
    ...doc,
    illustrationSvg: {
      svg: svgTerrain(postes, titulaires),
      largeurPt: LARGEUR_TERRAIN_PT,
      hauteurPt: HAUTEUR_TERRAIN_PT,
      description: `Terrain en ${composition.schema}`,
    },
    sections: [...(doc.sections ?? []), ...sections],
  };
}
