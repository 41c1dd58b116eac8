// The form display settings (field height, label gap) with their live
// preview; they apply at once and are remembered for the account.
import type { ReactElement } from 'react';
import { useApparence } from '../../composants';
import type { ReglagesAffichageFormulaire } from '../../types';
import { libelleReglage } from './identite-parametres';

export function ReglagesFormulaire(): ReactElement {
  const { reglagesAffichage, estTelephone, appliquerReglagesAffichage } = useApparence();
  const regler = (champs: Partial<ReglagesAffichageFormulaire>) =>
    appliquerReglagesAffichage({ ...reglagesAffichage, ...champs }, true);
  return (
    <>
      <div className="kalvor-grille-parametres">
        <div className="kalvor-champ">
          <label htmlFor="slider-hauteur">
            Hauteur : {libelleReglage(reglagesAffichage.hauteurChampPx, estTelephone)}
          </label>
          <input
            id="slider-hauteur"
            type="range"
            min={40}
            max={56}
            data-testid="slider-hauteur-champs"
            value={reglagesAffichage.hauteurChampPx}
            onChange={(e) => regler({ hauteurChampPx: Number(e.target.value) })}
          />
        </div>
        <div className="kalvor-champ">
          <label htmlFor="slider-ecart">
            Écart libellé : {libelleReglage(reglagesAffichage.espacementLibellePx, estTelephone)}
          </label>
          <input
            id="slider-ecart"
            type="range"
            min={2}
            max={16}
            data-testid="slider-espacement-libelle"
            value={reglagesAffichage.espacementLibellePx}
            onChange={(e) => regler({ espacementLibellePx: Number(e.target.value) })}
          />
        </div>
      </div>
      <div className="kalvor-carte kalvor-apercu-reglages" data-testid="apercu-reglages-form">
        <h3>Aperçu immédiat (mémorisé pour votre compte)</h3>
        <div className="kalvor-champ">
          <label htmlFor="apercu-libelle">Exemple de libellé</label>
          <input
            id="apercu-libelle"
            readOnly
            value={
              estTelephone
                ? 'Saisie 40 dp / 2 dp — compacte et confortable'
                : 'Saisie confortable 16 px — hauteur et espacement appliqués'
            }
          />
        </div>
      </div>
    </>
  );
}
