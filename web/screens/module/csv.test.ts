import { describe, expect, it } from 'vitest';
import { catalogueModules } from '../../core';
import {
  analyserCsv,
  decoderCsv,
  ecrireCsv,
  fichesDepuisCsv,
  MESSAGE_CSV_ILLISIBLE,
  MESSAGE_CSV_VIDE,
  nomFichierCsv,
} from './csv';

const [joueurs, , , materiel, caisse] = catalogueModules;

function relire(module: (typeof catalogueModules)[number], texte: string) {
  const tableau = analyserCsv(texte);
  if (!tableau.ok) throw new Error(tableau.message);
  const fiches = fichesDepuisCsv(module, tableau.valeur);
  if (!fiches.ok) throw new Error(fiches.message);
  return fiches.valeur;
}

describe('écriture CSV', () => {
  it('écrit BOM, libellés, guillemets et CRLF', () => {
    const texte = ecrireCsv(joueurs, [
      { ...joueurs.exemples[0], observations: 'Pointure 42; gaucher "rapide"\nquartier Sud' },
    ]);
    expect(texte.startsWith('\uFEFFMatricule joueur;Date intégration;')).toBe(true);
    const [entete, ligne] = texte.slice(1).split('\r\n');
    expect(entete.split(';')).toHaveLength(10);
    expect(ligne).toContain('"Pointure 42; gaucher ""rapide""\nquartier Sud"');
    expect(texte.endsWith('\r\n')).toBe(false);
  });

  it('nomme le fichier par module et date du jour', () => {
    expect(nomFichierCsv('module1', new Date(2026, 11, 1))).toBe('module1-01-12-2026.csv');
  });

  it('relit ce qu’il écrit', () => {
    const origine: Record<string, unknown> = { ...materiel.exemples[0], observations: 'Lot; "A"' };
    const [relu] = relire(materiel, ecrireCsv(materiel, [origine]));
    for (const champ of materiel.champs) expect(relu[champ.cle]).toEqual(origine[champ.cle]);
    expect(relu.est_exemple).toBe(false);
  });
});

describe('lecture CSV', () => {
  it('accepte les clés en en-tête, les virgules décimales et les espaces', () => {
    const [fiche] = relire(
      caisse,
      'code_operation,montant_attendu,Somme versée,inconnue\nCAI-1,"30 000,5",22 000,x',
    );
    expect(fiche.code_operation).toBe('CAI-1');
    expect(fiche.montant_attendu).toBe(30000.5);
    expect(fiche.montant_verse).toBe(22000);
    expect(fiche.reste_a_payer).toBe(8000.5);
    expect(fiche).not.toHaveProperty('inconnue');
  });

  it('complète le code et la date d’un en-tête sans correspondance', () => {
    const [fiche] = relire(joueurs, 'rien;du tout\na;b');
    expect(String(fiche.code_joueur)).toMatch(/^JOU-\d{4}-\d{4}$/);
    expect(fiche.date_arrivee).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
    expect(fiche).not.toHaveProperty('nom_surnom');
  });

  it('ne donne jamais deux fois le même code généré dans un fichier', () => {
    const fiches = relire(
      joueurs,
      'nom_surnom\n' + Array.from({ length: 50 }, (_, i) => `J${i}`).join('\n'),
    );
    const codes = fiches.map((f) => String(f.code_joueur));
    expect(new Set(codes).size).toBe(50);
    for (const code of codes) expect(code).toMatch(/^JOU-\d{4}-\d{4}$/);
  });

  it('lit un nombre illisible ou vide comme 0', () => {
    const [fiche] = relire(joueurs, 'N° de maillot;Buts inscrits\nabc;');
    expect(fiche.numero_maillot).toBe(0);
    expect(fiche.buts_saison).toBe(0);
  });

  it.each([
    ['une seule ligne', 'code_joueur;nom_surnom', MESSAGE_CSV_VIDE],
    ['des lignes vides', '\uFEFF\r\n  \r\ncode_joueur\r\n\r\n', MESSAGE_CSV_VIDE],
    [
      'un guillemet non refermé',
      'code_joueur;observations\nJOU-1;"note\nJOU-2;ok',
      'Impossible de lire ce fichier CSV : guillemet non refermé à la ligne 2.',
    ],
    [
      'une cellule énorme',
      `code_joueur;observations\nJOU-1;${'x'.repeat(20_001)}`,
      'Impossible de lire ce fichier CSV : cellule de plus de 20 000 caractères à la ligne 2.',
    ],
  ])('refuse %s', (_cas, texte, message) => {
    expect(analyserCsv(texte)).toEqual({ ok: false, message });
  });

  it('refuse tout le fichier pour un nombre négatif', () => {
    const tableau = analyserCsv('code_joueur;buts_saison\nJOU-1;4\nJOU-2;-3');
    expect(tableau.ok && fichesDepuisCsv(joueurs, tableau.valeur)).toEqual({
      ok: false,
      message:
        'Ligne 3 : le champ « Buts inscrits » ne peut pas être négatif. Aucune ligne importée.',
    });
  });

  it('refuse un fichier qui n’est pas en UTF-8', () => {
    const latin1 = Uint8Array.from([0x63, 0x6f, 0x64, 0x65, 0x3b, 0x47, 0x61, 0xeb, 0x6c]);
    expect(decoderCsv(latin1)).toEqual({ ok: false, message: MESSAGE_CSV_ILLISIBLE });
    const utf8 = new TextEncoder().encode('\uFEFFnom;Gaël');
    expect(decoderCsv(utf8)).toEqual({ ok: true, valeur: 'nom;Gaël' });
  });
});
