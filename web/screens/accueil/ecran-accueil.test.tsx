import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FournisseurApplication, VALEUR_PAR_DEFAUT } from '../../composants';
import { CLE_DERNIERE_VERSION_VUE } from '../../mises-a-jour';
import { catalogueModules, genererExemples, type DefinitionModule } from '../../core';
import { sourceLocale, type SourceFiches } from '../module/source';
import { EcranAccueil } from './ecran-accueil';
import { cacheSaison } from './cache-saison';

const naviguer = vi.fn();

function afficher(source?: SourceFiches): void {
  render(
    <FournisseurApplication valeur={{ ...VALEUR_PAR_DEFAUT, naviguer }}>
      <EcranAccueil source={source} />
    </FournisseurApplication>,
  );
}

beforeEach(() => {
  cacheSaison.vider();
  localStorage.clear();
  naviguer.mockReset();
});
afterEach(cleanup);

describe('carte de la version installée', () => {
  it('shows nothing on the very first run', () => {
    afficher();
    expect(screen.queryByTestId('carte-version-installee')).toBeNull();
  });

  it('stays after an update until closed, across visits, then goes for good', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.0.9');
    afficher();
    expect(screen.getByTestId('carte-version-installee').querySelector('h2')?.textContent).toBe(
      'Version 2.1.0 installée',
    );
    cleanup();
    afficher();
    fireEvent.click(screen.getByTestId('btn-fermer-version-installee'));
    expect(screen.queryByTestId('carte-version-installee')).toBeNull();
    expect(naviguer).not.toHaveBeenCalled();
    cleanup();
    afficher();
    expect(screen.queryByTestId('carte-version-installee')).toBeNull();
  });

  it('opens the Updates screen from "Lire le journal des mises à jour"', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.0.9');
    afficher();
    fireEvent.click(screen.getByTestId('btn-lire-journal-maj'));
    expect(naviguer).toHaveBeenCalledWith('mises_a_jour');
    cleanup();
    afficher();
    expect(screen.queryByTestId('carte-version-installee')).toBeNull();
  });
});

describe('rapport de synthèse', () => {
  it('says it is preparing and takes no second press until the records are read', async () => {
    afficher();
    const bouton = screen.getByTestId('btn-pdf-synthese-accueil') as HTMLButtonElement;
    fireEvent.click(bouton);
    expect(bouton.disabled).toBe(true);
    expect(bouton.textContent).toBe('Préparation du rapport…');
    await waitFor(() => expect(bouton.disabled).toBe(false));
    expect(bouton.textContent).toBe('Rapport PDF / Imprimer la synthèse');
    expect(screen.queryByText(/Rapport de synthèse impossible/)).toBeNull();
  });

  it('reads the records where the module views do: the shared tables on a collaborator device', async () => {
    // The local store holds the device's own examples; the summary must not use them.
    await genererExemples('chef');
    const lire = vi.fn((module: DefinitionModule, _formation: boolean) =>
      Promise.resolve(module.table === 'joueurs_quorvane' ? [{ id: 'j1' }, { id: 'j2' }] : []),
    );
    const source = { ...sourceLocale, lire };
    afficher(source);
    // The season board reads the same source on its own when Home opens.
    await screen.findByTestId('tableau-saison');
    lire.mockClear();
    const bouton = screen.getByTestId('btn-pdf-synthese-accueil') as HTMLButtonElement;
    fireEvent.click(bouton);
    await waitFor(() => expect(bouton.disabled).toBe(false));
    expect(lire.mock.calls.map(([m, formation]) => [m.table, formation])).toEqual(
      catalogueModules.map((m) => [m.table, false]),
    );
    const total = await screen.findByText('TOTAL GÉNÉRAL', {}, { timeout: 10000 });
    expect(total.closest('tr')?.textContent).toBe('TOTAL GÉNÉRAL2');
  });
});
