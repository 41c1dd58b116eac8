import { expect, it } from 'vitest';
import { documentEssai } from './document-essai.fixture';
import { construireGabaritImpression } from './gabarit-impression';
import {
  avecExtensionPdf,
  nomFichierModule,
  nomFichierVierge,
  nomPartageModule,
  nomPartageVierge,
} from './noms-fichiers';

it('escapes every inserted text and refuses non-picture sources', () => {
  const doc = documentEssai({
    titre: '<script>alert("x")</script>',
    lignes: [['a & b', '"c" > d']],
    orientation: 'landscape',
    densiteTableau: 'compact',
  });
  doc.structure = {
    ...doc.structure,
    nomOrganisme: 'Club <b>',
    afficherLogo: true,
    logoDataUrl: 'javascript:alert(1)',
  };
  const html = construireGabaritImpression(doc);
  expect(html).not.toContain('<script>');
  expect(html).toContain('&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;');
  expect(html).toContain('a &amp; b');
  expect(html).toContain('&quot;c&quot; &gt; d');
  expect(html).toContain('Club &lt;b&gt;');
  expect(html).not.toContain('javascript:');
  expect(html).toContain('size: A4 landscape; margin: 10mm');
  expect(html).toContain('padding:6px 9px');
  expect(html).toContain('A4 Paysage · Page 1 sur 1');
  expect(html).toContain('Signature et cachet');
});

it.each([
  [nomFichierModule('module1', 'portrait', 1796161427330), 'module1-portrait-1796161427330.pdf'],
  [nomPartageModule('module5', 'landscape'), 'module5-landscape.pdf'],
  [nomFichierVierge('module2', 'landscape', 5), 'fiche-vierge-module2-landscape-5.pdf'],
  [nomPartageVierge('module2', 'portrait'), 'fiche-vierge-module2-portrait.pdf'],
  [avecExtensionPdf('rapport'), 'rapport.pdf'],
  [avecExtensionPdf('rapport.PDF'), 'rapport.PDF'],
])('file name %s', (obtenu, attendu) => {
  expect(obtenu).toBe(attendu);
});
