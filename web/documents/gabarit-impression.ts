// The self-contained HTML page a web engine prints. Every inserted text is
// escaped: record values are user input and must never become markup.
import { LIBELLE_ORIENTATION_COURT, metriquesPage } from './metriques';
import { lignesIdentite } from './identite';
import { MARGES_CSS } from './mise-en-page';
import {
  fonctionSignataire,
  imagesSignature,
  ligneFaitA,
  nomSignataire,
} from './pdf/definition-pdf';
import type { AlignementCellule, AlignementH, OptionsDocument } from './types';

export function echapperHtml(texte: unknown): string {
  return String(texte ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

/** Only picture data URLs may reach an src attribute. */
export function sourceImageSure(url: unknown): string | null {
  return typeof url === 'string' && /^data:image\/[a-z0-9.+-]+;base64,[a-z0-9+/=\s]+$/i.test(url)
    ? url.replace(/\s/g, '')
    : null;
}

const VERTICAL_CSS: Readonly<Record<string, string>> = {
  top: 'top',
  middle: 'middle',
  bottom: 'bottom',
};

function styleCellule(
  a: AlignementCellule | undefined,
  hDefaut: AlignementH,
  doc: OptionsDocument,
): string {
  const pad = a?.pad ?? doc.densiteTableau ?? 'normal';
  return `text-align:${a?.h ?? hDefaut};vertical-align:${VERTICAL_CSS[a?.v ?? 'middle']};padding:${MARGES_CSS[pad] ?? MARGES_CSS.normal}`;
}

function feuilleDeStyle(doc: OptionsDocument): string {
  const paysage = doc.orientation === 'landscape';
  const m = metriquesPage(doc.orientation);
  return `
@page { size: A4 ${paysage ? 'landscape' : 'portrait'}; margin: ${m.margeCssMm}mm; }
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body { font-family: Inter, Arial, sans-serif; color: #111318; background: #fff;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; font-size: 12px; }
.bandeau { height: 5px; background: linear-gradient(to right, #1D3F91 0 74%, #E8A808 74% 100%); margin-bottom: 10px; }
.entete { display: grid; grid-template-columns: 1fr auto 1fr; gap: 14px; border-bottom: 2px solid #1D3F91; padding-bottom: 8px; margin-bottom: 12px; }
.entete > div { min-width: 0; overflow-wrap: anywhere; }
.organisme { font-weight: 800; color: #1D3F91; font-size: 15px; }
.logo img { max-height: 54px; max-width: 110px; }
.droite { text-align: right; font-size: 11.5px; color: #334155; white-space: pre-line; }
h1 { text-align: center; font-size: 16px; text-transform: uppercase; color: #1D3F91; margin: 6px 0 12px; }
.paires { display: grid; grid-template-columns: repeat(${paysage ? 3 : 2}, 1fr); gap: 8px; margin-bottom: 10px; }
.paire { border: 0.75pt solid #CBD5E1; border-radius: 5px; background: #F8FAFC; padding: 6px 8px; break-inside: avoid; }
.paire.montant { background: #EEF2FF; }
.paire.montant .valeur { font-weight: 700; color: #1D3F91; text-align: right; }
.paire.pleine { grid-column: 1 / -1; }
.libelle { font-size: 9.5px; font-weight: 700; text-transform: uppercase; color: #475569; }
.valeur { font-size: 12px; font-weight: 600; white-space: pre-wrap; overflow-wrap: anywhere; }
table { width: 100%; border-collapse: collapse; border: 1pt solid #64748B; font-size: ${paysage ? 11 : 12}px; margin-bottom: 10px; table-layout: fixed; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th { color: #fff; background: #1D3F91; border: 1px solid #93A8D8; font-weight: 700; }
td { border: 1px solid #94A3B8; overflow-wrap: anywhere; }
tbody tr:nth-child(even) td { background: #F8FAFC; }
tfoot td { background: #E4E7EC; font-weight: 700; }
.section { margin: 4px 0 8px; break-inside: avoid; }
.section h2 { font-size: 13px; color: #1D3F91; margin: 0 0 4px; }
.section.simple { border: 0.75pt solid #CBD5E1; background: #F8FAFC; padding: 6px 8px; border-radius: 5px; }
.section.juridique { border: 0.75pt solid #E8A808; background: #FFFBEB; padding: 6px 8px; border-radius: 5px; }
.somme { border: 0.75pt solid #1D3F91; background: #EEF2FF; padding: 6px 8px; margin: 8px 0; font-weight: 700; }
.somme .intro { color: #1D3F91; }
.signature { width: 270px; margin: 18px 0 0 auto; text-align: center; font-size: 12px; break-inside: avoid; page-break-inside: avoid; }
.signature .fait { color: #475569; }
.signature .fonction { font-weight: 700; margin: 4px 0 8px; }
.signature .images img.sig { max-height: 66px; max-width: 130px; }
.signature .images img.cachet { max-height: 76px; max-width: 76px; }
.signature .note { font-size: 10px; color: #64748B; font-style: italic; }
.signature .espace { color: #5A6070; margin: 18px 0 40px; }
.signature .nom { font-weight: 700; color: #1D3F91; }
.pied { display: flex; justify-content: space-between; border-top: 1px solid #CBD5E1; margin-top: 14px; padding-top: 4px; font-size: 10.5px; color: #5A6070; }
`;
}

function tableHtml(doc: OptionsDocument): string {
  if (doc.entetes.length === 0) return '';
  const entetes = doc.entetes
    .map((t, i) => {
      const style = styleCellule(doc.alignementsEntetes?.[i], doc.alignements[i] ?? 'left', doc);
      return `<th style="${style}">${echapperHtml(t)}</th>`;
    })
    .join('');
  const corps = doc.lignes
    .map((ligne, r) => {
      const cellules = doc.entetes
        .map((_, i) => {
          const a = doc.alignementsCellules?.[r]?.[i];
          return `<td style="${styleCellule(a, doc.alignements[i] ?? 'left', doc)}">${echapperHtml(ligne[i] ?? '')}</td>`;
        })
        .join('');
      return `<tr>${cellules}</tr>`;
    })
    .join('');
  const totaux = doc.ligneTotaux
    ? `<tfoot><tr>${doc.entetes
        .map(
          (_, i) =>
            `<td style="${styleCellule(undefined, doc.alignements[i] ?? 'left', doc)}">${echapperHtml(doc.ligneTotaux?.[i] ?? '')}</td>`,
        )
        .join('')}</tr></tfoot>`
    : '';
  return `<table><thead><tr>${entetes}</tr></thead><tbody>${corps}</tbody>${totaux}</table>`;
}

function signatureHtml(doc: OptionsDocument): string {
  if (!doc.signable) return '';
  const { signature, cachet } = imagesSignature(doc);
  const sig = sourceImageSure(signature);
  const cach = sourceImageSure(cachet);
  const images =
    sig || cach
      ? `<div class="images">${sig ? `<img class="sig" src="${echapperHtml(sig)}" alt="">` : ''}${
          cach ? `<img class="cachet" src="${echapperHtml(cach)}" alt="">` : ''
        }</div><div class="note">Signature importée</div>`
      : '<div class="espace">Signature et cachet</div>';
  const nom = nomSignataire(doc);
  return `<div class="signature"><div class="fait">${echapperHtml(ligneFaitA(doc))}</div><div class="fonction">${echapperHtml(
    fonctionSignataire(doc),
  )}</div>${images}${nom ? `<div class="nom">${echapperHtml(nom)}</div>` : ''}</div>`;
}

export function construireGabaritImpression(doc: OptionsDocument): string {
  const { droite, logo } = lignesIdentite(doc);
  const nom = typeof doc.structure.nomOrganisme === 'string' ? doc.structure.nomOrganisme : '';
  const logoSur = sourceImageSure(logo);
  const paires = (doc.pairesFiche ?? [])
    .map((p) => {
      const classes = ['paire', p.estMontant ? 'montant' : '', p.pleineLargeur ? 'pleine' : '']
        .filter(Boolean)
        .join(' ');
      return `<div class="${classes}"><div class="libelle">${echapperHtml(p.libelle)}</div><div class="valeur">${echapperHtml(p.valeur)}</div></div>`;
    })
    .join('');
  const sections = (doc.sections ?? [])
    .map((s) => {
      const cadre = s.encadre === 'simple' || s.encadre === 'juridique' ? ` ${s.encadre}` : '';
      const points =
        s.points && s.points.length > 0
          ? `<ul>${s.points.map((p) => `<li>${echapperHtml(p)}</li>`).join('')}</ul>`
          : '';
      return `<div class="section${cadre}"><h2>${echapperHtml(s.titre)}</h2>${s.paragraphes
        .map((p) => `<p>${echapperHtml(p)}</p>`)
        .join('')}${points}</div>`;
    })
    .join('');
  const somme = doc.mentionSommeEnLettres
    ? `<div class="somme"><span class="intro">Arrêté le présent document à la somme de : </span>${echapperHtml(doc.mentionSommeEnLettres)}.</div>`
    : '';
  const court =
    LIBELLE_ORIENTATION_COURT[doc.orientation === 'landscape' ? 'landscape' : 'portrait'];
  return `<!doctype html>
<html lang="fr"><head><meta charset="UTF-8"><title>${echapperHtml(doc.titre)}</title>
<style>${feuilleDeStyle(doc)}</style></head>
<body>
<div class="bandeau"></div>
<div class="entete"><div class="organisme">${echapperHtml(nom)}</div><div class="logo">${
    logoSur ? `<img src="${echapperHtml(logoSur)}" alt="">` : ''
  }</div><div class="droite">${echapperHtml(droite.join('\n'))}</div></div>
<h1>${echapperHtml(doc.titre)}</h1>
${paires ? `<div class="paires">${paires}</div>` : ''}
${doc.illustrationSvg ? `<div class="illustration" style="text-align:center;margin:6px 0 12px;break-inside:avoid">${doc.illustrationSvg.svg}</div>` : ''}
${tableHtml(doc)}
${sections}
${somme}
${signatureHtml(doc)}
<div class="pied"><span></span><span>${echapperHtml(court)} · Page 1 sur 1</span></div>
</body></html>`;
}
