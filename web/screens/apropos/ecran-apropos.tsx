// The About screen: what the application is for, its version, the maker's
// contacts, and the publisher card, drawn in fixed colours so it looks the
// same in the light and the dark theme.
import type { CSSProperties } from 'react';
import { Icone, useNavigation, useSession } from '../../composants';
import { contenuAPropos, STYLE_CARTE_EDITEUR } from './contenu-apropos';
import './ecran-apropos.css';

const S = STYLE_CARTE_EDITEUR;
const styleCarte: CSSProperties = {
  background: S.fond,
  color: S.texte,
  border: `1px solid ${S.bordure}`,
  borderRadius: S.rayonPx,
  padding: S.margeInternePx,
  maxWidth: S.largeurMaxPx,
};

export function EcranAPropos() {
  const { estAppareilCollaborateur } = useSession();
  const { naviguer } = useNavigation();
  const c = contenuAPropos(estAppareilCollaborateur);
  const e = c.carteEditeur;
  return (
    <section className="kalvor-ecran kalvor-apropos" data-testid="ecran-apropos">
      <div className="kalvor-apropos-haut">
        <img
          className="kalvor-apropos-logo-app"
          src={c.logoApplication.source}
          alt={c.logoApplication.alt}
        />
        <span className="kalvor-apropos-logo-fabricant">
          <img src={c.logoFabricant.source} alt={c.logoFabricant.alt} />
        </span>
        <div className="kalvor-apropos-titres">
          <h1>{c.titre}</h1>
          <p className="kalvor-muted" data-testid="apropos-version">
            {c.version}
          </p>
        </div>
        {c.boutonMisesAJour && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-apropos-mises-a-jour"
            onClick={() => naviguer('mises_a_jour')}
          >
            <Icone nom={c.boutonMisesAJour.icone} />
            {c.boutonMisesAJour.libelle}
          </button>
        )}
      </div>

      <p className="kalvor-apropos-finalite">{c.finalite}</p>
      <ul className="kalvor-apropos-lignes">
        {c.lignes.map((l) => (
          <li key={l.libelle}>
            <strong>{l.libelle}</strong> {l.valeur}
          </li>
        ))}
      </ul>
      <hr className="kalvor-apropos-trait" />

      <div className="kalvor-carte-editeur" style={styleCarte} data-testid="carte-editeur">
        <div className="kalvor-editeur-surtitre" style={{ color: S.accent }}>
          {e.surtitre}
        </div>
        <div className="kalvor-editeur-slogan" style={{ color: S.attenue }}>
          {e.slogan}
        </div>
        <div className="kalvor-editeur-bloc">
          <div className="kalvor-editeur-pour" style={{ color: S.accent }}>
            {e.pour}
          </div>
          <div className="kalvor-editeur-fonction">{e.fonction}</div>
          <div className="kalvor-editeur-images">
            <img
              className="kalvor-editeur-signature"
              src={e.signature.source}
              alt={e.signature.alt}
            />
            <img className="kalvor-editeur-cachet" src={e.cachet.source} alt={e.cachet.alt} />
          </div>
          <div className="kalvor-editeur-trait" style={{ background: S.trait }} />
          <div className="kalvor-editeur-nom" style={{ color: S.accent }}>
            {e.responsable}
          </div>
        </div>
      </div>
    </section>
  );
}
