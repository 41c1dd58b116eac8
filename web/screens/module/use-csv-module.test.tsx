import 'fake-indexeddb/auto';
import { cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { ContexteApp, VALEUR_PAR_DEFAUT } from '../../composants';
import { permissionsRole } from '../../security';
import { baseEssai as db } from '../../core/base-essai.fixture';
import { lireFiches, lireJournal } from '../../core';
import { EcranModule } from './ecran-module';
import { memoireVues } from './memoire';
import { sourceLocale, type SourceFiches } from './source';

configure({ asyncUtilTimeout: 10_000 });

const CSV = 'nom_surnom;buts_saison\nAda;1\nBeko;2\nChris;3\n';

// A collaborator-like source: no bulk save, one mutation per row, the second refused.
const appelsUnParUn: string[] = [];
const sourceUnParUn: SourceFiches = {
  lire: (module, modeFormation) => sourceLocale.lire(module, modeFormation),
  supprimer: (module, ids, utilisateur) => sourceLocale.supprimer(module, ids, utilisateur),
  async enregistrer(module, valeurs, contexte) {
    appelsUnParUn.push(String(valeurs.nom_surnom));
    if (valeurs.nom_surnom === 'Beko') return { ok: false, message: 'refusé' };
    return await sourceLocale.enregistrer(module, valeurs, contexte);
  },
};

/** jsdom's File cannot give its bytes back; the view only asks for them. */
function fichierCsv(): File {
  const fichier = new File([CSV], 'joueurs.csv', { type: 'text/csv' });
  const octets = new TextEncoder().encode(CSV);
  return Object.assign(fichier, { arrayBuffer: () => Promise.resolve(octets.buffer) });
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

it.each([
  ['local, en un lot', undefined, false, '3 ligne(s) importée(s) depuis le fichier CSV.', 3, 3],
  [
    'local, stockage en panne',
    undefined,
    true,
    'Import CSV interrompu : enregistrement impossible (',
    0,
    0,
  ],
  [
    'une ligne à la fois',
    sourceUnParUn,
    false,
    '2 ligne(s) importée(s) depuis le fichier CSV.',
    2,
    2,
  ],
] as const)(
  'importe le fichier (%s)',
  async (_cas, source, panne, message, fichesAttendues, entreesJournal) => {
    if (panne) db.journal.hook('creating', refusJournal);
    render(
      <ContexteApp.Provider
        value={{
          ...VALEUR_PAR_DEFAUT,
          session: { id: 'c1', identifiant: 'kossi', nom_complet: 'Kossi', role: 'proprietaire' },
          permissions: permissionsRole('proprietaire'),
        }}
      >
        <EcranModule moduleId="module1" source={source} />
      </ContexteApp.Provider>,
    );
    const entree = screen
      .getByTestId('csv-import-module1')
      .querySelector('input[type=file]') as HTMLInputElement;
    fireEvent.change(entree, {
      target: { files: [fichierCsv()] },
    });
    await waitFor(() =>
      expect(screen.getByTestId('message-info-module').textContent).toContain(message),
    );
    expect((await lireFiches('joueurs_quorvane')).map((f) => f.nom_surnom).sort()).toEqual(
      fichesAttendues === 0 ? [] : source ? ['Ada', 'Chris'] : ['Ada', 'Beko', 'Chris'],
    );
    expect(await lireJournal()).toHaveLength(entreesJournal);
    expect(appelsUnParUn).toEqual(source ? ['Ada', 'Beko', 'Chris'] : []);
  },
);
