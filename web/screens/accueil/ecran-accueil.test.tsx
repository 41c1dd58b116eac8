import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContexteApp, VALEUR_PAR_DEFAUT } from '../../composants';
import { CLE_DERNIERE_VERSION_VUE } from '../../mises-a-jour';
import { EcranAccueil } from './ecran-accueil';

const naviguer = vi.fn();

function afficher(): void {
  render(
    <ContexteApp.Provider value={{ ...VALEUR_PAR_DEFAUT, naviguer }}>
      <EcranAccueil />
    </ContexteApp.Provider>,
  );
}

beforeEach(() => {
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
});
