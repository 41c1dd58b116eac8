// One A4 sheet of a document drawn in HTML, following the same content rules
// as the PDF: only the rows of the current page are put in the DOM.
import type { CSSProperties, ReactElement } from 'react';
import {
  lignesIdentite,
  LIBELLE_ORIENTATION,
  LIBELLE_ORIENTATION_COURT,
  TAILLE_FEUILLE_MM,
  MARGES_CSS,
  fonctionSignataire,
  imagesSignature,
  ligneFaitA,
  nomSignataire,
  sourceImageSure,
} from '../../documents';
import type {
  AlignementCellule,
  AlignementH,
  OptionsDocument,
  TypeDocument,
} from '../../documents';
import type { PageFeuille } from './regles-visualiseur';
import { FeuilleCertificat } from './feuille-certificat';

export interface CertificatKalvor {
  apprenant: string;
  corpsTexte: string;
  dateReussite: string;
}

export const SLOGAN_KALVOR = 'Application hors ligne de gestion d’équipe';

interface Proprietes {
  doc: OptionsDocument;
  typeDocument: TypeDocument;
  page: PageFeuille;
  numeroPage: number;
  totalPages: number;
  certificat?: CertificatKalvor;
}

function styleCellule(
  a: AlignementCellule | undefined,
  hDefaut: AlignementH,
  doc: OptionsDocument,
): CSSProperties {
  const pad = a?.pad ?? doc.densiteTableau ?? 'normal';
  return {
    textAlign: a?.h ?? hDefaut,
    verticalAlign: a?.v ?? 'middle',
    padding: MARGES_CSS[pad] ?? MARGES_CSS.normal,
  };
}

export function FeuilleA4({
  doc,
  typeDocument,
  page,
  numeroPage,
  totalPages,
  certificat,
}: Proprietes): ReactElement {
  if (doc.modeOfficielKalvor) return <FeuilleCertificat doc={doc} mode={doc.modeOfficielKalvor} />;
  const o = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const { gauche, droite, logo } = lignesIdentite(doc);
  const logoSur = sourceImageSure(logo);
  const [nom, ...niveaux] = gauche;
  const nbColonnes = doc.entetes.length;
  const sousTitre = doc.sousTitre?.trim()
    ? doc.sousTitre
    : `Format ${LIBELLE_ORIENTATION[o]} (${TAILLE_FEUILLE_MM[o]})${
        nbColonnes > 0 ? ` · ${nbColonnes} colonnes` : ''
      }`;
  const { signature, cachet } = imagesSignature(doc);
  const sig = sourceImageSure(signature);
  const cach = sourceImageSure(cachet);
  const nomSign = nomSignataire(doc);
  const fiche = typeDocument === 'fiche';
  const paires = (doc.pairesFiche ?? []).flatMap((p, i) =>
    page.paires.includes(i) ? [{ p, i }] : [],
  );
  const sections = (doc.sections ?? []).flatMap((s, i) =>
    page.sections.includes(i) ? [{ s, i }] : [],
  );
  // The table goes on every page holding rows or the totals; an empty list
  // still shows its headings on the first page, as the paper does.
  const avecTableau =
    nbColonnes > 0 &&
    (page.lignes.length > 0 || page.totaux || (page.entete && doc.lignes.length === 0));
  return (
    <div className="kalvor-a4-contenu">
      {page.entete ? (
        <>
          <div className="kalvor-a4-bandeau" />
          <div className="doc-a4-header-3col" data-testid="doc-a4-header-3col">
            <div>
              <div className="kalvor-a4-organisme">{nom ?? ''}</div>
              {niveaux.map((n, i) => (
                <div key={i} className="kalvor-a4-niveau">
                  {n}
                </div>
              ))}
            </div>
            <div className="kalvor-a4-logo">{logoSur ? <img src={logoSur} alt="" /> : null}</div>
            <div className="kalvor-a4-droite">
              {droite.map((l, i) => (
                <div key={i}>{l}</div>
              ))}
              <div>Format : {LIBELLE_ORIENTATION_COURT[o]}</div>
            </div>
          </div>
          <h2 className="kalvor-a4-titre">{doc.titre.toUpperCase()}</h2>
          <div className="kalvor-a4-sous-titre">{sousTitre}</div>
          {certificat ? (
            <div className="kalvor-a4-certificat">
              <div className="kalvor-a4-apprenant">{certificat.apprenant}</div>
              <p>{certificat.corpsTexte}</p>
              <div>{certificat.dateReussite}</div>
            </div>
          ) : null}
        </>
      ) : null}
      {paires.length > 0 ? (
        <div className="doc-a4-fiche-structuree" data-testid="doc-a4-fiche-structuree">
          {paires.map(({ p, i }) => (
            <div
              key={i}
              className={`kalvor-a4-paire${p.estMontant ? ' montant' : ''}${p.pleineLargeur ? ' pleine' : ''}`}
            >
              <div className="kalvor-a4-libelle">{p.libelle}</div>
              <div className="kalvor-a4-valeur">{p.valeur}</div>
            </div>
          ))}
        </div>
      ) : null}
      {doc.illustrationSvg && page.illustration ? (
        <div className="kalvor-a4-illustration" data-testid="doc-a4-illustration">
          <img
            src={`data:image/svg+xml;charset=utf-8,${encodeURIComponent(doc.illustrationSvg.svg)}`}
            alt={doc.illustrationSvg.description}
            width={doc.illustrationSvg.largeurPt}
            height={doc.illustrationSvg.hauteurPt}
            style={{ display: 'block', margin: '4px auto 12px', maxWidth: '100%', height: 'auto' }}
          />
        </div>
      ) : null}
      {avecTableau ? (
        <table className="kalvor-a4-table">
          <thead>
            <tr>
              {doc.entetes.map((t, i) => (
                <th
                  key={i}
                  style={styleCellule(
                    doc.alignementsEntetes?.[i],
                    doc.alignements[i] ?? 'left',
                    doc,
                  )}
                >
                  {t}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {page.lignes.map((ligne, r) => {
              const rang = page.debut + r;
              return (
                <tr key={rang} className={rang % 2 === 1 ? 'paire' : undefined}>
                  {doc.entetes.map((_, i) => (
                    <td
                      key={i}
                      className={fiche && i % 2 === 0 ? 'kalvor-a4-forte' : undefined}
                      style={styleCellule(
                        doc.alignementsCellules?.[rang]?.[i],
                        doc.alignements[i] ?? 'left',
                        doc,
                      )}
                    >
                      {ligne[i] ?? ''}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
          {page.totaux && doc.ligneTotaux ? (
            <tfoot>
              <tr>
                {doc.entetes.map((_, i) => (
                  <td
                    key={i}
                    style={{
                      textAlign: doc.alignements[i] ?? (i === 0 ? 'left' : 'right'),
                      padding: MARGES_CSS[doc.densiteTableau ?? 'normal'],
                    }}
                  >
                    {doc.ligneTotaux?.[i] ?? ''}
                  </td>
                ))}
              </tr>
            </tfoot>
          ) : null}
        </table>
      ) : null}
      {page.somme && doc.mentionSommeEnLettres ? (
        <div className="doc-a4-somme-lettres" data-testid="doc-a4-somme-lettres">
          <span className="kalvor-a4-intro">Arrêté le présent document à la somme de : </span>
          {doc.mentionSommeEnLettres}.
        </div>
      ) : null}
      {sections.map(({ s, i }) => (
        <div key={i} className={`kalvor-a4-section${s.encadre ? ` ${s.encadre}` : ''}`}>
          <h3>{s.titre}</h3>
          {s.paragraphes.map((p, j) => (
            <p key={j}>{p}</p>
          ))}
          {s.points && s.points.length > 0 ? (
            <ul>
              {s.points.map((p, j) => (
                <li key={j}>{p}</li>
              ))}
            </ul>
          ) : null}
        </div>
      ))}
      {page.signature && doc.signable ? (
        <div className="kalvor-a4-signature" data-testid="doc-a4-signature">
          <div className="kalvor-a4-fait">{ligneFaitA(doc)}</div>
          <div className="kalvor-a4-fonction">{fonctionSignataire(doc)}</div>
          {sig || cach ? (
            <>
              <div className="kalvor-a4-images">
                {sig ? <img className="sig" src={sig} alt="" /> : null}
                {cach ? <img className="cachet" src={cach} alt="" /> : null}
              </div>
              <div className="kalvor-a4-note">Signature importée</div>
            </>
          ) : (
            <div className="kalvor-a4-espace">Signature et cachet</div>
          )}
          {nomSign ? <div className="kalvor-a4-nom">{nomSign}</div> : null}
        </div>
      ) : null}
      <div className="kalvor-a4-pied">
        <span>{certificat ? `KALVOR — ${SLOGAN_KALVOR}` : (nom ?? '')}</span>
        <strong>
          {LIBELLE_ORIENTATION_COURT[o]} · Page {numeroPage} sur {totalPages}
        </strong>
      </div>
    </div>
  );
}
