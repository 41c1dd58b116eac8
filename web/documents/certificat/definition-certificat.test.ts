import { describe, expect, it } from 'vitest';
import { STRUCTURE_DEFAUT } from '../../types';
import { choisirPolices, type NoeudPdf } from '../pdf/definition-pdf';
import type { OptionsDocument } from '../types';
import { construireDefinitionCertificat, largeurCertificat } from './definition-certificat';
import type { ModeOfficielKalvor } from './types';

const mode: ModeOfficielKalvor = {
  typeTitre: 'certificat',
  apprenant: 'Awa',
  corpsTexte: ' certifie que Awa…',
  corpsTextePdf: ' certifie que Awa a réussi.',
  dateReussite: '01/12/2026',
  dateDelivrance: '02/12/2026',
  lignesTableau: [['Application métier', 'KALVOR Quorvane (v2.1.0)']],
  fabricant: {
    nom: 'KALVOR',
    slogan: 'Slogan.',
    responsable: 'Le Nom',
    ville: 'Brazzaville',
    signature: 'data:image/png;base64,AAAA',
  },
};
const doc: OptionsDocument = {
  titre: 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
  reference: 'CERT-QVN-MODULE1-0001',
  dateDocument: '02/12/2026',
  structure: STRUCTURE_DEFAUT,
  orientation: 'portrait',
  entetes: [],
  lignes: [],
  alignements: [],
  signable: false,
  modeOfficielKalvor: mode,
};

/** Every node of the definition, depth first. */
function noeuds(n: unknown): NoeudPdf[] {
  if (Array.isArray(n)) return n.flatMap(noeuds);
  if (!n || typeof n !== 'object') return [];
  const o = n as NoeudPdf;
  return [o, ...noeuds(o.stack), ...noeuds(o.columns), ...noeuds(o.content)];
}

describe('certificate layout', () => {
  it('uses its own margins and widths, and keeps the signature column in one piece', () => {
    expect(largeurCertificat('portrait')).toBe(523);
    expect(largeurCertificat('landscape')).toBe(770);
    const def = construireDefinitionCertificat(doc, mode, choisirPolices(['Roboto-Regular.ttf']));
    expect(def.pageMargins).toEqual([36, 32, 36, 40]);
    expect(def.defaultStyle).toMatchObject({ fontSize: 10 });
    const tous = noeuds(def.content);
    const colonne = tous.find((n) => n.unbreakable === true);
    expect(colonne).toBeDefined();
    const dansColonne = noeuds(colonne);
    expect(dansColonne.some((n) => n.width === 270)).toBe(true);
    // The signature is drawn; the missing stamp keeps its 94-point box, empty.
    expect(dansColonne.filter((n) => 'image' in n).map((n) => n.fit)).toEqual([[118, 76]]);
    expect(dansColonne.some((n) => n.width === 94 && n.text === '')).toBe(true);
    // The missing logo keeps its box too.
    expect(tous.some((n) => n.width === 120 && n.text === '')).toBe(true);
    const pied = (def.footer as (p: number, t: number) => NoeudPdf)(1, 1);
    expect(JSON.stringify(pied)).toContain('Réf. CERT-QVN-MODULE1-0001 · Page 1 sur 1');
  });
});
