// Toolbar of the list's cell alignment: target, scope, horizontal, vertical,
// margins and reset. Every choice is stored at once by the shared state.
import type { ReactElement } from 'react';
import { LIGNE_ENTETE, resoudreAlignement } from '../../../documents';
import type { AlignementH, AlignementV, Densite } from '../../../documents';
import type { AlignementModule } from './use-alignement';
import './alignement.css';

const HORIZONTAUX: [AlignementH, string][] = [
  ['left', 'Gauche'],
  ['center', 'Centré'],
  ['right', 'Droite'],
];
const VERTICAUX: [AlignementV, string][] = [
  ['top', 'Haut'],
  ['middle', 'Milieu'],
  ['bottom', 'Bas'],
];
const MARGES: [Densite, string][] = [
  ['compact', 'Compact'],
  ['normal', 'Normal'],
  ['confort', 'Confort'],
];

export function libelleCible(a: Pick<AlignementModule, 'cible'>): string {
  const c = a.cible;
  if (!c) return 'Cliquez sur une cellule du tableau';
  if (c.idLigne === LIGNE_ENTETE) return `En-tête · ${c.libelleColonne}`;
  return `Ligne ${c.numeroLigne ?? '?'} · ${c.libelleColonne}`;
}

interface Proprietes {
  alignement: AlignementModule;
  /** Field type of a column, for its default alignment. */
  typeChamp: (cle: string) => string | undefined;
}

export function BarreAlignement({ alignement, typeChamp }: Proprietes): ReactElement {
  const { cible, portee, miseEnPage, etat } = alignement;
  const courant = cible
    ? resoudreAlignement(
        miseEnPage,
        portee === 'colonne' ? '\u0000colonne' : cible.idLigne,
        cible.cleChamp,
        typeChamp(cible.cleChamp),
      )
    : null;
  const padCourant = courant ? courant.pad : miseEnPage.densiteGlobale;
  const bouton = (
    testId: string,
    texte: string,
    choisi: boolean,
    action: () => void,
    desactive = false,
  ): ReactElement => (
    <button
      key={testId}
      type="button"
      className={`kalvor-align-choix${choisi ? ' choisi' : ''}`}
      data-testid={testId}
      aria-pressed={choisi}
      disabled={desactive}
      onClick={action}
    >
      {texte}
    </button>
  );
  return (
    <div
      className="kalvor-barre-alignement"
      data-testid="barre-alignement-cellules"
      role="toolbar"
      aria-label="Alignement et espacement des cellules du tableau"
    >
      <span className="kalvor-align-cible" data-testid="align-cible-label">
        {libelleCible(alignement)}
      </span>
      <div className="kalvor-align-groupe" role="group" aria-label="Portée">
        <span className="kalvor-align-titre">Portée</span>
        {bouton('align-portee-cellule', 'Cellule', portee === 'cellule', () =>
          etat.definirPortee('cellule'),
        )}
        {bouton('align-portee-colonne', 'Colonne', portee === 'colonne', () =>
          etat.definirPortee('colonne'),
        )}
      </div>
      <div className="kalvor-align-groupe" role="group" aria-label="Horizontal">
        <span className="kalvor-align-titre">Horizontal</span>
        {HORIZONTAUX.map(([h, texte]) =>
          bouton(`align-h-${h}`, texte, courant?.h === h, () => etat.appliquer({ h }), !cible),
        )}
      </div>
      <div className="kalvor-align-groupe" role="group" aria-label="Vertical">
        <span className="kalvor-align-titre">Vertical</span>
        {VERTICAUX.map(([v, texte]) =>
          bouton(`align-v-${v}`, texte, courant?.v === v, () => etat.appliquer({ v }), !cible),
        )}
      </div>
      <div className="kalvor-align-groupe" role="group" aria-label="Marges">
        <span className="kalvor-align-titre">Marges</span>
        {MARGES.map(([pad, texte]) =>
          bouton(`align-pad-${pad}`, texte, padCourant === pad, () => etat.appliquer({ pad })),
        )}
      </div>
      <button
        type="button"
        className="kalvor-btn kalvor-btn-compact"
        data-testid="align-reset"
        onClick={() => etat.reinitialiser()}
      >
        Réinitialiser
      </button>
    </div>
  );
}
