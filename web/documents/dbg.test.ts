// @vitest-environment node
import { it } from 'vitest';
import { moduleParId } from '../core';
import { STRUCTURE_DEFAUT } from '../shell/contexte';
import { construireDocumentModule } from './constructeur-module';
import { ChargeurPdf, rendrePdfBase64 } from './pdf/rendu-pdf';
it('dbg', async () => {
  const fiches = Array.from({ length: 1000 }, (_, i) => ({
    id: `id-${i}`,
    code_operation: `CAI-B-${i}`,
    date_operation: '01/12/2026',
    contributeur_poste: `Donateur ${i}`,
    montant_attendu: 50000,
    montant_verse: i * 10,
    reste_a_payer: 50000 - i * 10,
    statut: 'Clôturé',
    rubrique_club: 'Engagement tournoi',
    mode_collecte: 'Mobile Money',
  }));
  const ch = new ChargeurPdf();
  const doc = construireDocumentModule({
    module: moduleParId('module5') as never,
    fiches,
    titre: 'État',
    orientation: 'landscape',
    type: 'liste',
    structure: { ...STRUCTURE_DEFAUT, niveaux: [] },
  });
  await rendrePdfBase64({ ...doc, lignes: doc.lignes.slice(0, 5) }, ch);
  for (const [nom, d] of [
    ['complet', doc],
    [
      'sans alignementsCellules',
      { ...doc, alignementsCellules: undefined, alignementsEntetes: undefined },
    ],
  ] as const) {
    const t = performance.now();
    await rendrePdfBase64(d, ch);
    console.log(nom, Math.round(performance.now() - t));
  }
});
