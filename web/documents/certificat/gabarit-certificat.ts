// The print page of a certificate or diploma: the maker's header, the title,
// the learner, the text and the manager's signature box. Every text is
// escaped (the learner's name is typed by a person) and only picture data
// URLs reach an src attribute.
import { echapperHtml, sourceImageSure } from '../gabarit-impression';
import type { OptionsDocument } from '../types';
import type { ModeOfficielKalvor } from './types';

const MARGE_PAGE_MM = 12;

function img(source: string | undefined, classe: string, alt: string): string {
  const sure = sourceImageSure(source);
  return sure
    ? `<img class="${classe}" src="${echapperHtml(sure)}" alt="${echapperHtml(alt)}">`
    : `<span class="${classe} vide"></span>`;
}

export function construireGabaritCertificat(
  doc: OptionsDocument,
  mode: ModeOfficielKalvor,
): string {
  const f = mode.fabricant;
  const paysage = doc.orientation === 'landscape';
  const e = echapperHtml;
  return `<!doctype html>
<html lang="fr"><head><meta charset="UTF-8"><title>${e(doc.titre)}</title>
<style>
@page { size: A4 ${paysage ? 'landscape' : 'portrait'}; margin: ${MARGE_PAGE_MM}mm; }
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body { font-family: Inter, Arial, sans-serif; color: #111318; background: #fff;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; font-size: 13px; }
.bandeau { height: 8px; background: linear-gradient(to right, #1D3F91 0 74%, #E8A808 74% 100%); margin-bottom: 12px; }
.entete { display: grid; grid-template-columns: 1fr 130px 1fr; gap: 10px; align-items: center; }
.fabricant { font-weight: 800; color: #1D3F91; font-size: 21px; }
.slogan { font-style: italic; color: #475569; font-size: 11px; }
.logo { text-align: center; }
.logo img, .logo .vide { display: inline-block; max-width: 120px; max-height: 60px; }
.droite { text-align: right; color: #334155; font-size: 11px; }
.droite .ref { font-weight: 700; color: #111318; font-size: 12px; }
.filets { border-top: 2.4px solid #1D3F91; border-bottom: 1.2px solid #E8A808; height: 5px; margin: 10px 0 22px; }
h1 { text-align: center; font-size: 22px; color: #1D3F91; margin: 0 0 16px; }
.decerne { text-align: center; color: #5A6070; font-size: 14px; }
.apprenant { text-align: center; font-weight: 700; font-size: 26px; margin: 4px 0 16px; overflow-wrap: anywhere; }
.texte { text-align: center; font-size: 15px; line-height: 1.5; margin: 0 26px 22px; }
.signature { width: 270px; margin: 0 0 0 auto; text-align: center; break-inside: avoid; page-break-inside: avoid; }
.signature .fait { color: #475569; font-size: 12px; }
.signature .pour { font-weight: 800; color: #1D3F91; font-size: 11px; }
.signature .fonction { font-weight: 700; font-size: 16px; margin: 2px 0 4px; }
.signature .images { display: flex; justify-content: center; align-items: center; gap: 6px; }
.signature .sig { width: 118px; height: 76px; object-fit: contain; display: inline-block; }
.signature .cachet { width: 94px; height: 94px; object-fit: contain; display: inline-block; }
.signature .trait { height: 1.6px; background: #E8A808; margin: 4px 20px; }
.signature .nom { font-weight: 700; color: #1D3F91; font-size: 15px; }
.pied { display: flex; justify-content: space-between; border-top: 1px solid #CBD5E1; margin-top: 18px; padding-top: 4px; font-size: 10px; color: #5A6070; }
</style></head>
<body>
<div class="bandeau"></div>
<div class="entete"><div><div class="fabricant">${e(f.nom)}</div><div class="slogan">${e(f.slogan)}</div></div>
<div class="logo">${img(f.logo, 'logo-fabricant', `Logo officiel ${f.nom}`)}</div>
<div class="droite"><div class="ref">Réf. : ${e(doc.reference ?? '')}</div><div>Réussite : ${e(mode.dateReussite)}</div><div>Délivré le : ${e(mode.dateDelivrance)}</div></div></div>
<div class="filets"></div>
<h1>${e(doc.titre)}</h1>
<div class="decerne">Décerné à</div>
<div class="apprenant">${e(mode.apprenant)}</div>
<p class="texte"><strong>${e(f.nom)}</strong>${e(mode.corpsTextePdf)}</p>
<div class="signature"><div class="fait">Fait à ${e(f.ville)}, le ${e(doc.dateDocument)}</div>
<div class="pour">POUR ${e(f.nom)}</div><div class="fonction">Le Manager</div>
<div class="images">${img(f.signature, 'sig', `Signature officielle du Manager ${f.nom}`)}${img(
    f.cachet,
    'cachet',
    `Cachet circulaire officiel ${f.nom}`,
  )}</div>
<div class="trait"></div><div class="nom">${e(f.responsable)}</div></div>
<div class="pied"><span>${e(`${f.nom} — ${f.slogan}`)}</span><span>${e(`Réf. ${doc.reference ?? ''} · Page 1 sur 1`)}</span></div>
</body></html>`;
}
