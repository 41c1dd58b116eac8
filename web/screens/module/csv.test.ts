import { describe, expect, it } from 'vitest';
import {
  catalogueModules,
  champParCle,
  type DefinitionModule,
  type ValeursFiche,
} from '../../core';
import { analyserCsv, ecrireCsv, MESSAGE_CSV_VIDE, nomFichierCsv, type TableauCsv } from './csv';
import { decoderCsv, TAILLE_MAX_FICHIER_CSV_OCTETS } from './csv-encodage';
import { protegerCellule, retirerProtection } from './csv-formules';
import { planifierImport, type PlanImportCsv } from './csv-import';

const [joueurs, matchs, , materiel, caisse] = catalogueModules;

function tableau(texte: string): TableauCsv {
  const t = analyserCsv(texte);
  if (!t.ok) throw new Error(t.message);
  return t.valeur;
}

function planifier(
  module: DefinitionModule,
  texte: string,
  existantes: readonly ValeursFiche[] = [],
): PlanImportCsv {
  const plan = planifierImport(module, tableau(texte), existantes, 'utf-8');
  if (!plan.ok) throw new Error(plan.message);
  return plan.valeur;
}

/** Stored records as the store holds them: the examples with their envelope. */
function stockees(module: DefinitionModule): ValeursFiche[] {
  return module.exemples.map((e, i) => ({
    ...e,
    id: `id-${module.id}-${i}`,
    op_uuid: `op-${i}`,
    version_enregistrement: 2,
    est_exemple: false,
  }));
}

/** A spreadsheet's edit of one cell: row and field label. */
function remplacerCellule(csv: string, ligne: number, libelle: string, valeur: string): string {
  const lignes = csv.split('\r\n');
  const entetes = lignes[0].replace('\uFEFF', '').split(';');
  const cellules = lignes[ligne].split(';');
  cellules[entetes.indexOf(libelle)] = valeur;
  lignes[ligne] = cellules.join(';');
  return lignes.join('\r\n');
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
});

// Texts a spreadsheet would run as formulas, and their neighbours that must
// come back unchanged too.
const FORMULES: [string, string, boolean][] = [
  ['un lien piégé', '=HYPERLINK("http://exemple.invalid";"Cliquez")', true],
  ['un téléphone', '+242 06 555 12 34', true],
  ['un signe moins', '-3 points de pénalité', true],
  ['une arobase', '@SOMME(A1:A9)', true],
  ['une tabulation', '\t=1+1', true],
  ['un retour chariot', '\r=1+1', true],
  ['une espace avant le signe', ' =1+1', true],
  ['un texte déjà marqué', "'=1+1", true],
  ['une apostrophe ordinaire', "'Le Mur'", false],
  ['un texte sans danger', 'Gaël « Le Mur »', false],
];

describe('cellules qui ressemblent à des formules', () => {
  it.each(FORMULES)(
    '%s : marquée à l’écriture, rendue telle quelle à la lecture',
    (_c, texte, marque) => {
      expect(protegerCellule(texte).startsWith("'") && protegerCellule(texte) !== texte).toBe(
        marque,
      );
      expect(retirerProtection(protegerCellule(texte))).toBe(texte);
    },
  );

  it('fait l’aller-retour export → import de chaque cas, dans un champ texte et une note', () => {
    const fiches = FORMULES.map(([, texte], i) => ({
      ...joueurs.exemples[0],
      code_joueur: `JOU-F-${i}`,
      nom_surnom: texte,
      observations: texte,
    }));
    const csv = ecrireCsv(joueurs, fiches);
    for (const ligne of csv.split('\r\n').slice(1)) {
      // No cell of the file begins with a formula sign.
      for (const cellule of ligne.split(';')) expect(cellule).not.toMatch(/^[=+@\t\r]/);
    }
    const plan = planifier(joueurs, csv);
    expect(plan.refusees).toEqual([]);
    expect(plan.ecritures.map((e) => [e.valeurs.nom_surnom, e.valeurs.observations])).toEqual(
      FORMULES.map(([, t]) => [t, t]),
    );
  });

  it('garde numériques les nombres des champs nombre, signe compris', () => {
    const csv = ecrireCsv(caisse, [
      { ...caisse.exemples[0], montant_attendu: -1500, montant_verse: 250.5 },
    ]);
    const cellules = csv.split('\r\n')[1].split(';');
    expect(cellules[5]).toBe('-1500');
    expect(cellules[6]).toBe('250.5');
  });
});

describe('aller-retour export → modification → import, module par module', () => {
  // A faulty value per field type, with the reason the preview must give.
  const FAUTES: Record<string, [string, RegExp][]> = {
    select: [['Gardien', /« Gardien » n'est pas une option de « .+ »\./]],
    statut: [['Titulaire', /« Titulaire » n'est pas un statut de ce module\./]],
    date: [['45/13/2025', /« 45\/13\/2025 » n'est pas une date possible .*le mois doit être/]],
    entier: [
      ['trente et un', /« trente et un » n'est pas un nombre entier/],
      ['1,5', /« 1,5 » n'est pas un nombre entier/],
      ['-3', /ne peut pas être négatif\./],
    ],
    montant: [
      ['-5', /ne peut pas être négatif\./],
      ['beaucoup', /« beaucoup » n'est pas un montant/],
    ],
    texte: [['', /est obligatoire\./]],
  };

  it.each(catalogueModules.map((m) => [m.id, m] as const))('%s', (_id, module) => {
    const existantes = stockees(module);
    const code = champParCle(module, module.colonnes[0])!;
    const texte = module.champs.find((c) => c.type === 'texte' && c !== code && c.obligatoire)!;
    let csv = ecrireCsv(module, existantes);
    // Line 2 edited, line 3 untouched, line 4 with its code typed in lower case.
    csv = remplacerCellule(csv, 1, texte.libelle, 'Valeur corrigée');
    csv = remplacerCellule(csv, 3, code.libelle, String(existantes[2][code.cle]).toLowerCase());
    csv = remplacerCellule(csv, 3, texte.libelle, 'Autre valeur');
    const modele = csv.split('\r\n')[2];
    const ligneAvec = (codeLigne: string, libelle?: string, valeur?: string) => {
      const l = remplacerCellule(
        `${csv.split('\r\n')[0]}\r\n${modele}`,
        1,
        code.libelle,
        codeLigne,
      );
      return (libelle ? remplacerCellule(l, 1, libelle, valeur!) : l).split('\r\n')[1];
    };
    const ajouts = [ligneAvec('NOUV-1')];
    const attendus: [number, RegExp][] = [];
    for (const champ of module.champs) {
      for (const [valeur, motif] of FAUTES[champ.type] ?? []) {
        if (champ.type === 'texte' && champ !== texte) continue;
        ajouts.push(ligneAvec(`FAUTE-${ajouts.length}`, champ.libelle, valeur));
        attendus.push([4 + ajouts.length, motif]);
      }
    }
    ajouts.push(ligneAvec('DOUBLE'), ligneAvec('double'));
    const n = 4 + ajouts.length;
    attendus.push([n - 1, new RegExp(`figure aussi à la ligne ${n} du fichier`)]);
    attendus.push([n, new RegExp(`figure aussi à la ligne ${n - 1} du fichier`)]);
    const plan = planifier(module, `${csv}\r\n${ajouts.join('\r\n')}`, existantes);

    expect(plan.misesAJour).toBe(2);
    expect(plan.inchangees).toBe(1);
    expect(plan.nouvelles).toBe(1);
    expect(plan.colonnesIgnorees).toEqual([]);
    const [premiere, troisieme, nouvelle] = plan.ecritures;
    expect(premiere).toMatchObject({ numero: 2, id: existantes[0].id, version: 2 });
    expect(premiere.valeurs[texte.cle]).toBe('Valeur corrigée');
    // The rest of the record is sent as it was stored.
    for (const champ of module.champs) {
      if (champ !== texte && champ.type !== 'calcule')
        expect(premiere.valeurs[champ.cle]).toEqual(existantes[0][champ.cle]);
    }
    expect(troisieme).toMatchObject({ numero: 4, id: existantes[2].id });
    expect(troisieme.valeurs[code.cle]).toBe(existantes[2][code.cle]);
    expect(nouvelle).toMatchObject({ numero: 5, valeurs: { [code.cle]: 'NOUV-1' } });
    expect(nouvelle.id).toBeUndefined();
    expect(plan.refusees.map((r) => r.numero)).toEqual(attendus.map(([numero]) => numero));
    plan.refusees.forEach((r, i) => expect(r.motifs.join(' ')).toMatch(attendus[i][1]));
  });

  it('ne touche à rien quand le fichier revient sans modification, fiches incomplètes comprises', () => {
    const existantes = stockees(materiel);
    // Saved by an older import: no category, an option the list lacks, a word for a count.
    existantes[1] = {
      ...existantes[1],
      categorie_sport: '',
      statut: 'Gardien',
      quantite_bon_etat: 'dix',
    };
    const plan = planifier(materiel, ecrireCsv(materiel, existantes), existantes);
    expect(plan).toMatchObject({
      nouvelles: 0,
      misesAJour: 0,
      inchangees: 3,
      refusees: [],
      ecritures: [],
    });
  });

  it('refuse une ligne dont le code est porté par deux fiches enregistrées', () => {
    const [a] = stockees(joueurs);
    const plan = planifier(joueurs, ecrireCsv(joueurs, [a]), [a, { ...a, id: 'autre' }]);
    expect(plan.refusees[0].motifs).toEqual([
      '2 fiches enregistrées portent le code « JOU-QVN-09 » : supprimez le doublon avant de réimporter.',
    ]);
  });
});

describe('score d’un match', () => {
  it('laisse vide le score d’un match à disputer et le demande à un match joué', () => {
    const entete = 'code_match;date_match;adversaire_nom;terrain_lieu;buts_pour;buts_contre;statut';
    const plan = planifier(
      matchs,
      [
        entete,
        'MAT-1;10/01/2027;AS Mfoa;Stade Marchand;;;À disputer',
        'MAT-2;03/01/2027;JS Talangaï;Stade Marchand;;;Victoire',
      ].join('\n'),
    );
    expect(plan.refusees.map((r) => [r.numero, r.motifs])).toEqual([
      [
        3,
        [
          'Le champ « Buts marqués » est obligatoire.',
          'Le champ « Buts encaissés » est obligatoire.',
        ],
      ],
    ]);
  });
});

describe('lecture CSV', () => {
  it('accepte les clés en en-tête, les virgules décimales et les espaces, nomme les colonnes ignorées', () => {
    const plan = planifier(
      caisse,
      'code_operation,montant_attendu,Somme versée,inconnue\nCAI-1,"30 000,5",22 000,x',
    );
    const fiche = plan.ecritures[0].valeurs;
    expect(fiche).toMatchObject({
      code_operation: 'CAI-1',
      montant_attendu: 30000.5,
      montant_verse: 22000,
      reste_a_payer: 8000.5,
    });
    expect(fiche).not.toHaveProperty('inconnue');
    expect(plan.colonnesIgnorees).toEqual(['inconnue']);
    expect(plan.obligatoiresAbsents).toContain('Joueur / Parrain / Dépense');
  });

  it('donne un code neuf à chaque ligne sans code, distinct des codes enregistrés', () => {
    const plan = planifier(
      joueurs,
      'nom_surnom\n' + Array.from({ length: 50 }, (_, i) => `J${i}`).join('\n'),
    );
    const codes = plan.ecritures.map((e) => String(e.valeurs.code_joueur));
    expect(new Set(codes).size).toBe(50);
    for (const code of codes) expect(code).toMatch(/^JOU-\d{4}-\d{4}$/);
  });

  it('relit les sauts de ligne et les espaces des cellules entre guillemets', () => {
    const note = '  Ligne 1\r\nLigne 2 ; "citée"  ';
    const plan = planifier(
      materiel,
      ecrireCsv(materiel, [{ ...materiel.exemples[0], observations: note }]),
    );
    expect(plan.ecritures[0].valeurs.observations).toBe(note);
  });

  it('numérote les lignes comme le tableur, lignes vides comprises', () => {
    const plan = planifier(joueurs, 'code_joueur;buts_saison\r\n\r\n;\r\nJOU-1;x\r\n;;\r\n');
    expect(plan.refusees.map((r) => r.numero)).toEqual([4]);
    expect(plan.ecritures).toEqual([]);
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
    [
      'une ligne de 10 000 colonnes',
      `code_joueur;nom_surnom\nJOU-1;${Array.from({ length: 10_000 }, (_, i) => i).join(';')}`,
      "Impossible de lire ce fichier CSV : la ligne 2 compte plus de 200 cellules, bien plus que les champs d'un module. Aucune ligne importée.",
    ],
  ])('refuse %s', (_cas, texte, message) => {
    expect(analyserCsv(texte)).toEqual({ ok: false, message });
  });

  it('refuse un en-tête dont aucune colonne ne nomme un champ', () => {
    const plan = planifierImport(joueurs, tableau('Âge;Club\n12;AS'), [], 'utf-8');
    expect(plan).toEqual({
      ok: false,
      message:
        'Aucune colonne de ce fichier ne correspond à un champ de « Joueurs » (colonnes lues : « Âge », « Club »). Aucune ligne importée.',
    });
  });
});

/** Windows-1252 bytes of a text: Latin-1 plus the few letters it puts at 0x80–0x9F. */
function windows1252(texte: string): Uint8Array {
  const haut: Record<string, number> = { '€': 0x80, œ: 0x9c, '’': 0x92 };
  return Uint8Array.from([...texte].map((c) => haut[c] ?? c.charCodeAt(0)));
}

describe('encodage', () => {
  const texte =
    'Matricule joueur;Nom & surnom terrain;Statut\r\nJOU-1;Gaël « Le Mur » Kœnig’s;Blessé / Repos';

  it.each([
    ['Windows-1252', windows1252(texte), 'windows-1252'],
    ['UTF-8 avec BOM', new TextEncoder().encode('\uFEFF' + texte), 'utf-8-bom'],
    ['UTF-8 sans BOM', new TextEncoder().encode(texte), 'utf-8'],
    [
      'UTF-16 (texte Unicode d’un tableur)',
      Uint8Array.from([
        0xff,
        0xfe,
        ...[...texte].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8]),
      ]),
      'utf-16le',
    ],
  ] as const)('lit un fichier %s et le dit', (_cas, octets, encodage) => {
    const lu = decoderCsv(octets);
    expect(lu).toEqual({ ok: true, valeur: { texte, encodage } });
    const plan = planifier(joueurs, lu.ok ? lu.valeur.texte : '');
    expect(plan.ecritures[0].valeurs).toMatchObject({
      nom_surnom: 'Gaël « Le Mur » Kœnig’s',
      statut: 'Blessé / Repos',
    });
  });

  it('refuse un fichier trop gros sans le décoder', () => {
    const lu = decoderCsv(new Uint8Array(TAILLE_MAX_FICHIER_CSV_OCTETS + 1));
    expect(lu).toEqual({
      ok: false,
      message: 'Fichier CSV trop volumineux (20 Mo) : 20 Mo au plus. Aucune ligne importée.',
    });
  });
});
