// Small charts of the home tiles, drawn as SVG by the page: a handful of
// bars needs no chart library. Each chart carries a text alternative (its
// title) so a screen reader reads the figures the bars show.
import type { Buteur, PresenceSeance, ResultatMatch } from './chiffres-saison';

const LARGEUR_GRAPHIQUE = 240;
/** Characters of a scorer's name that fit beside the bars. */
const LONGUEUR_NOM_MAX = 15;
/** Widest column of the attendance chart, so two sessions do not fill the tile. */
const LARGEUR_COLONNE_MAX = 18;

function raccourcir(texte: string, longueur: number): string {
  return texte.length > longueur ? `${texte.slice(0, longueur - 1)}…` : texte;
}

/** The last results as coloured squares, oldest on the left as a form line reads. */
export function BandeResultats({ resultats }: { resultats: readonly ResultatMatch[] }) {
  const cote = 40;
  const ecart = 8;
  const ordre = [...resultats].reverse();
  const largeur = Math.max(1, ordre.length) * (cote + ecart);
  const titre = ordre
    .map((r) => `${r.lettre}${r.tab ? ' (TAB)' : ''} ${r.butsPour}-${r.butsContre}`)
    .join(', ');
  return (
    <svg
      className="kalvor-saison-svg"
      viewBox={`0 0 ${largeur} ${cote + 16}`}
      width={largeur}
      height={cote + 16}
      role="img"
      aria-label={`Derniers résultats : ${titre}`}
    >
      <title>{`Derniers résultats : ${titre}`}</title>
      {ordre.map((r, i) => (
        <g key={r.id || i} transform={`translate(${i * (cote + ecart)},0)`}>
          <rect
            width={cote}
            height={cote}
            rx={6}
            className={`kalvor-saison-resultat kalvor-saison-resultat-${r.lettre}`}
          />
          <text x={cote / 2} y={cote / 2 + 6} textAnchor="middle" className="kalvor-saison-lettre">
            {r.lettre}
          </text>
          <text x={cote / 2} y={cote + 13} textAnchor="middle" className="kalvor-saison-score">
            {`${r.butsPour}-${r.butsContre}${r.tab ? ' tab' : ''}`}
          </text>
        </g>
      ))}
    </svg>
  );
}

/** Top scorers as horizontal bars, each beside its name, the longest for the most goals. */
export function BarresButeurs({ buteurs }: { buteurs: readonly Buteur[] }) {
  const hauteurBarre = 16;
  const ecart = 10;
  const zoneNoms = 96;
  const max = Math.max(1, ...buteurs.map((b) => b.buts));
  const hauteur = buteurs.length * (hauteurBarre + ecart);
  const zoneBarres = LARGEUR_GRAPHIQUE - zoneNoms - 28;
  return (
    <svg
      className="kalvor-saison-svg"
      viewBox={`0 0 ${LARGEUR_GRAPHIQUE} ${hauteur}`}
      width="100%"
      preserveAspectRatio="xMinYMin meet"
      role="img"
      aria-label={`Meilleurs buteurs : ${buteurs.map((b) => `${b.nom} ${b.buts}`).join(', ')}`}
    >
      {buteurs.map((b, i) => {
        const y = i * (hauteurBarre + ecart);
        const l = Math.max(2, (b.buts / max) * zoneBarres);
        return (
          <g key={b.id || i}>
            <text x={0} y={y + hauteurBarre - 4} className="kalvor-saison-nom">
              {raccourcir(b.nom, LONGUEUR_NOM_MAX)}
            </text>
            <rect
              x={zoneNoms}
              y={y}
              width={l}
              height={hauteurBarre}
              rx={3}
              className="kalvor-saison-barre"
            />
            <text x={zoneNoms + l + 5} y={y + hauteurBarre - 4} className="kalvor-saison-valeur">
              {b.buts}
            </text>
          </g>
        );
      })}
    </svg>
  );
}

/** Players present at each of the last sessions, one column per session. */
export function ColonnesPresences({ presences }: { presences: readonly PresenceSeance[] }) {
  const hauteur = 90;
  const pied = 14;
  const max = Math.max(1, ...presences.map((p) => p.presents));
  const pas = LARGEUR_GRAPHIQUE / Math.max(presences.length, 1);
  const largeurColonne = Math.min(LARGEUR_COLONNE_MAX, Math.max(4, pas * 0.62));
  return (
    <svg
      className="kalvor-saison-svg"
      viewBox={`0 0 ${LARGEUR_GRAPHIQUE} ${hauteur + pied}`}
      width="100%"
      height={hauteur + pied}
      preserveAspectRatio="xMinYMin meet"
      role="img"
      aria-label={`Présents aux dernières séances : ${presences
        .map((p) => `${p.date} ${p.presents}`)
        .join(', ')}`}
    >
      {presences.map((p, i) => {
        const h = Math.max(2, (p.presents / max) * (hauteur - 14));
        const x = i * pas + (pas - largeurColonne) / 2;
        return (
          <g key={p.id || i}>
            <rect
              x={x}
              y={hauteur - h}
              width={largeurColonne}
              height={h}
              rx={2}
              className="kalvor-saison-barre"
            />
            <text
              x={x + largeurColonne / 2}
              y={hauteur - h - 3}
              textAnchor="middle"
              className="kalvor-saison-valeur"
            >
              {p.presents}
            </text>
            <text
              x={x + largeurColonne / 2}
              y={hauteur + pied - 2}
              textAnchor="middle"
              className="kalvor-saison-axe"
            >
              {p.date.slice(0, 5)}
            </text>
          </g>
        );
      })}
    </svg>
  );
}

/** Received against spent, on one scale. */
export function BarresCaisse({ recettes, depenses }: { recettes: number; depenses: number }) {
  const max = Math.max(1, recettes, depenses);
  const l = (v: number) => Math.max(v > 0 ? 2 : 0, (v / max) * LARGEUR_GRAPHIQUE);
  return (
    <svg
      className="kalvor-saison-svg"
      viewBox={`0 0 ${LARGEUR_GRAPHIQUE} 34`}
      width="100%"
      height={34}
      preserveAspectRatio="xMinYMin meet"
      aria-hidden="true"
    >
      <rect x={0} y={0} width={l(recettes)} height={14} rx={3} className="kalvor-saison-recette" />
      <rect x={0} y={20} width={l(depenses)} height={14} rx={3} className="kalvor-saison-depense" />
    </svg>
  );
}
