import 'fake-indexeddb/auto';
import { cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { FournisseurApplication, VALEUR_PAR_DEFAUT } from '../../composants';
import { permissionsRole } from '../../security';
import { baseEssai as db } from '../../core/base-essai.fixture';
import { enregistrerFiche, lireFiches, lireJournal } from '../../core';
import { EcranModule } from './ecran-module';
import { memoireVues } from './memoire';
import { sourceLocale, type SourceFiches } from './source';

configure({ asyncUtilTimeout: 10_000 });

const ENTETE = 'code_joueur;nom_surnom;buts_saison;poste_terrain';
// Ada is stored and gets a new goal count; Beko is new; line 4 is refused.
const CSV = `${ENTETE};âge\nJOU-ADA;Ada;5;Gardien de but;31\nJOU-BEKO;Beko;2;Défenseur central;\nJOU-X;Chris;1,5;Gardien;\n`;

// A collaborator-like source: no bulk save, one mutation per row, Beko refused.
const appelsUnParUn: [string, number | undefined][] = [];
const sourceUnParUn: SourceFiches = {
  lire: (module, modeFormation) => sourceLocale.lire(module, modeFormation),
  supprimer: (module, ids, utilisateur) => sourceLocale.supprimer(module, ids, utilisateur),
  async enregistrer(module, valeurs, contexte) {
    appelsUnParUn.push([String(valeurs.nom_surnom), contexte.versionBase]);
    if (valeurs.nom_surnom === 'Beko') return { ok: false, message: 'refusé' };
    return await sourceLocale.enregistrer(module, valeurs, contexte);
  },
};

/** jsdom's File cannot give its bytes back; the view only asks for them. */
function fichierCsv(octets: Uint8Array, nom = 'joueurs.csv', taille?: number) {
  const fichier = new File([new Uint8Array(octets)], nom, { type: 'text/csv' });
  const lectures = { n: 0 };
  Object.assign(fichier, {
    arrayBuffer: () => {
      lectures.n += 1;
      return Promise.resolve(octets.buffer);
    },
  });
  if (taille !== undefined) Object.defineProperty(fichier, 'size', { value: taille });
  return { fichier, lectures };
}

const refusJournal = () => {
  throw new Error('quota dépassé');
};

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
  memoireVues.vider();
  appelsUnParUn.length = 0;
});
afterEach(() => {
  db.journal.hook('creating').unsubscribe(refusJournal);
  cleanup();
});

function afficher(source?: SourceFiches) {
  render(
    <FournisseurApplication
      valeur={{
        ...VALEUR_PAR_DEFAUT,
        session: { id: 'c1', identifiant: 'kossi', nom_complet: 'Kossi', role: 'proprietaire' },
        permissions: permissionsRole('proprietaire'),
      }}
    >
      <EcranModule moduleId="module1" source={source} />
    </FournisseurApplication>,
  );
}

function choisir(fichier: File) {
  const entree = screen
    .getByTestId('csv-import-module1')
    .querySelector('input[type=file]') as HTMLInputElement;
  fireEvent.change(entree, { target: { files: [fichier] } });
}

const message = () => screen.getByTestId('message-info-module').textContent ?? '';
const noms = async () => (await lireFiches('joueurs_quorvane')).map((f) => f.nom_surnom).sort();

async function stockerAda(): Promise<void> {
  await enregistrerFiche(
    'joueurs_quorvane',
    { code_joueur: 'JOU-ADA', nom_surnom: 'Ada', buts_saison: 1, poste_terrain: 'Gardien de but' },
    'kossi',
  );
}

it('montre l’aperçu sans rien écrire, puis importe en un lot journalisé', async () => {
  await stockerAda();
  afficher();
  choisir(fichierCsv(new TextEncoder().encode(CSV)).fichier);
  const apercu = await screen.findByTestId('apercu-import-csv');
  expect(screen.getByTestId('apercu-csv-encodage').textContent).toBe(
    'Fichier « joueurs.csv » lu en UTF-8 (encodage détecté).',
  );
  expect(screen.getByTestId('apercu-csv-nouvelles').textContent).toBe('1 nouvelle(s) fiche(s)');
  expect(screen.getByTestId('apercu-csv-mises-a-jour').textContent).toBe('1 mise(s) à jour');
  expect(screen.getByTestId('apercu-csv-refusees').textContent).toBe('1 ligne(s) refusée(s)');
  expect(screen.getByTestId('apercu-csv-colonnes-ignorees').textContent).toContain('« âge »');
  expect(screen.getByTestId('apercu-csv-refus').textContent).toBe(
    "Ligne 4 (JOU-X) : « 1,5 » n'est pas un nombre entier (« Buts inscrits »). « Gardien » n'est pas une option de « Poste principal ».",
  );
  expect(await noms()).toEqual(['Ada']);
  expect(await lireJournal()).toHaveLength(1);

  fireEvent.click(screen.getByTestId('btn-confirmer-import-csv'));
  await waitFor(() =>
    expect(message()).toContain(
      '2 ligne(s) importée(s) depuis le fichier CSV. 1 fiche(s) ajoutée(s), 1 mise(s) à jour, 0 inchangée(s), 1 ligne(s) refusée(s).',
    ),
  );
  expect(apercu.isConnected).toBe(false);
  const fiches = await lireFiches('joueurs_quorvane');
  expect(fiches.map((f) => [f.nom_surnom, f.buts_saison, f.version_enregistrement]).sort()).toEqual(
    [
      ['Ada', 5, 2],
      ['Beko', 2, 1],
    ],
  );
  const journal = (await lireJournal()).map((e) => [e.action, e.details]);
  expect(journal.slice(1)).toEqual(
    expect.arrayContaining([
      ['MODIFICATION', 'version=2'],
      ['CREATION', 'version=1'],
      ['IMPORT_CSV', 'nouvelles=1;mises_a_jour=1;inchangees=0;refusees=1;encodage=utf-8'],
    ]),
  );
  expect(journal).toHaveLength(4);
});

it('n’écrit rien quand on annule l’aperçu, ni quand le stockage refuse le lot', async () => {
  afficher();
  choisir(fichierCsv(new TextEncoder().encode(CSV)).fichier);
  fireEvent.click(await screen.findByTestId('btn-annuler-import-csv'));
  await waitFor(() =>
    expect(message()).toBe('Import CSV annulé : aucune ligne enregistrée.Fermer'),
  );
  expect(screen.queryByTestId('apercu-import-csv')).toBeNull();

  db.journal.hook('creating', refusJournal);
  choisir(fichierCsv(new TextEncoder().encode(CSV)).fichier);
  fireEvent.click(await screen.findByTestId('btn-confirmer-import-csv'));
  await waitFor(() =>
    expect(message()).toContain('Import CSV interrompu : enregistrement impossible ('),
  );
  expect(message()).toContain('Aucune ligne importée.');
  expect(await noms()).toEqual([]);
  expect(await lireJournal()).toHaveLength(0);
});

it('envoie une modification par ligne, avec sa version, quand la source n’a pas de lot', async () => {
  await stockerAda();
  afficher(sourceUnParUn);
  choisir(fichierCsv(new TextEncoder().encode(CSV)).fichier);
  fireEvent.click(await screen.findByTestId('btn-confirmer-import-csv'));
  await waitFor(() =>
    expect(message()).toContain(
      "1 ligne(s) importée(s) depuis le fichier CSV. 0 fiche(s) ajoutée(s), 1 mise(s) à jour, 0 inchangée(s), 1 ligne(s) refusée(s), 1 refusée(s) par l'appareil maître.",
    ),
  );
  expect(appelsUnParUn).toEqual([
    ['Ada', 1],
    ['Beko', undefined],
  ]);
  expect(await noms()).toEqual(['Ada']);
});

it('montre l’aperçu à jour au lieu d’écrire quand la fiche a changé entre-temps', async () => {
  await stockerAda();
  afficher();
  choisir(fichierCsv(new TextEncoder().encode(CSV)).fichier);
  await screen.findByTestId('apercu-import-csv');
  // A teammate's change lands while the preview shows: Ada now has 5 goals.
  const [ada] = await lireFiches('joueurs_quorvane');
  await enregistrerFiche(
    'joueurs_quorvane',
    { ...ada, op_uuid: undefined, buts_saison: 5 },
    'collab',
  );
  fireEvent.click(screen.getByTestId('btn-confirmer-import-csv'));
  await waitFor(() =>
    expect(message()).toContain("Les fiches du module ont changé depuis l'aperçu"),
  );
  expect(screen.getByTestId('apercu-csv-avis').textContent).toContain('ont changé');
  expect(screen.getByTestId('apercu-csv-mises-a-jour').textContent).toBe('0 mise(s) à jour');
  expect(screen.getByTestId('apercu-csv-inchangees').textContent).toBe('1 inchangée(s)');
  expect(await noms()).toEqual(['Ada']);

  fireEvent.click(screen.getByTestId('btn-confirmer-import-csv'));
  await waitFor(() => expect(message()).toContain('1 fiche(s) ajoutée(s), 0 mise(s) à jour'));
  expect(await noms()).toEqual(['Ada', 'Beko']);
});

it('lit un fichier Windows-1252 et le dit dans l’aperçu', async () => {
  afficher();
  // "Gaël" and "Défenseur" with é = 0xE9 and ë = 0xEB: not valid UTF-8.
  const texte = `${ENTETE}\nJOU-G;Gaël;3;Défenseur central`;
  const octets = Uint8Array.from([...texte].map((c) => c.charCodeAt(0)));
  choisir(fichierCsv(octets, 'export excel.csv').fichier);
  expect((await screen.findByTestId('apercu-csv-encodage')).textContent).toBe(
    'Fichier « export excel.csv » lu en Windows-1252 (encodage détecté).',
  );
  fireEvent.click(screen.getByTestId('btn-confirmer-import-csv'));
  await waitFor(() => expect(message()).toContain('1 fiche(s) ajoutée(s)'));
  expect(await noms()).toEqual(['Gaël']);
});

it.each([
  [
    'un fichier de 50 Mo',
    () => fichierCsv(new TextEncoder().encode(CSV), 'gros.csv', 50 * 1024 * 1024),
    'Fichier CSV trop volumineux (50 Mo) : 20 Mo au plus. Aucune ligne importée.',
    0,
  ],
  [
    'un en-tête sans colonne connue',
    () => fichierCsv(new TextEncoder().encode('Âge;Club\n12;AS\n')),
    'Aucune colonne de ce fichier ne correspond à un champ de « Joueurs »',
    1,
  ],
  [
    'une ligne de 10 000 colonnes',
    () =>
      fichierCsv(
        new TextEncoder().encode(
          `${ENTETE}\n${Array.from({ length: 10_000 }, () => 'x').join(';')}`,
        ),
      ),
    'la ligne 2 compte plus de 200 cellules',
    1,
  ],
] as const)(
  'refuse %s d’un message clair, sans aperçu ni écriture',
  async (_c, fabriquer, attendu, lues) => {
    afficher();
    const { fichier, lectures } = fabriquer();
    choisir(fichier);
    await waitFor(() => expect(message()).toContain(attendu));
    expect(lectures.n).toBe(lues);
    expect(screen.queryByTestId('apercu-import-csv')).toBeNull();
    expect(await noms()).toEqual([]);
    expect(await lireJournal()).toHaveLength(0);
  },
);
