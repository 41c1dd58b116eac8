// The on-screen sheet of a certificate or diploma: the maker's header in place
// of the club's, the learner and the short text, the two-column table and the
// maker's signature block. A missing picture leaves its box empty.
import type { ReactElement } from 'react';
import {
  LIBELLE_ORIENTATION_COURT,
  sourceImageSure,
  type ModeOfficielKalvor,
  type OptionsDocument,
} from '../../documents';

export function FeuilleCertificat({
  doc,
  mode,
}: {
  doc: OptionsDocument;
  mode: ModeOfficielKalvor;
}): ReactElement {
  const o = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const f = mode.fabricant;
  const logo = sourceImageSure(f.logo);
  const signature = sourceImageSure(f.signature);
  const cachet = sourceImageSure(f.cachet);
  return (
    <div className="kalvor-a4-contenu kalvor-a4-titre-officiel" data-testid="doc-a4-certificat">
      <div className="kalvor-a4-bandeau" />
      <div className="doc-a4-header-3col" data-testid="doc-a4-header-3col">
        <div>
          <div className="kalvor-a4-organisme">{f.nom}</div>
          <div className="kalvor-a4-slogan">{f.slogan}</div>
        </div>
        <div className="kalvor-a4-logo">{logo ? <img src={logo} alt="" /> : null}</div>
        <div className="kalvor-a4-droite">
          <div>
            <strong>Réf. : {doc.reference}</strong>
          </div>
          <div>Réussite : {mode.dateReussite}</div>
          <div>Délivré le : {mode.dateDelivrance}</div>
        </div>
      </div>
      <div className="kalvor-a4-double-trait" />
      <h2 className="kalvor-a4-titre">{doc.titre}</h2>
      <div className="kalvor-a4-certificat">
        <div className="kalvor-a4-decerne">Décerné à</div>
        <div className="kalvor-a4-apprenant" data-testid="certificat-apprenant">
          {mode.apprenant}
        </div>
        <p>
          <strong>{f.nom}</strong>
          {mode.corpsTexte}
        </p>
      </div>
      <table className="kalvor-a4-table kalvor-a4-table-titre">
        <tbody>
          {mode.lignesTableau.map(([libelle, valeur]) => (
            <tr key={libelle}>
              <td className="kalvor-a4-forte">{libelle}</td>
              <td>{valeur}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="kalvor-a4-signature" data-testid="doc-a4-signature">
        <div className="kalvor-a4-fait">
          Fait à {f.ville}, le {mode.dateDelivrance}
        </div>
        <div className="kalvor-a4-pour">POUR {f.nom}</div>
        <div className="kalvor-a4-fonction">Le Manager</div>
        <div className="kalvor-a4-images">
          <span className="kalvor-a4-boite-sig">
            {signature ? <img className="sig" src={signature} alt="" /> : null}
          </span>
          <span className="kalvor-a4-boite-cachet">
            {cachet ? <img className="cachet" src={cachet} alt="" /> : null}
          </span>
        </div>
        <div className="kalvor-a4-trait-or" />
        <div className="kalvor-a4-nom kalvor-a4-responsable">{f.responsable}</div>
      </div>
      <div className="kalvor-a4-pied">
        <span>
          {f.nom} — {f.slogan}
        </span>
        <strong>{LIBELLE_ORIENTATION_COURT[o]} · Page 1 sur 1</strong>
      </div>
    </div>
  );
}
