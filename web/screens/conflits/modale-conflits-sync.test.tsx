// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FileConflits, type ResolveurConflitWifi } from '../../backup';
import { creerPileFermeture, FournisseurFermeture } from '../../composants';
import type { ConflitSync } from '../../types';
import { ModaleConflitsSync } from './modale-conflits-sync';

afterEach(cleanup);

const conflit = (id: string): ConflitSync => ({
  table: 'joueurs_quorvane',
  id,
  local: { id, nom_surnom: 'Awa', buts_saison: 21, version_enregistrement: 2 },
  distant: { id, nom_surnom: 'Awa', buts_saison: 30, version_enregistrement: 3 },
  source: 'wifi',
});

/** The shell's part: follows the queue and hands it to the dialog. */
function Coquille({ file, session }: { file: FileConflits; session: ResolveurConflitWifi }) {
  const [liste, setListe] = useState(file.liste);
  useEffect(() => file.ecouter(setListe), [file]);
  return (
    <ModaleConflitsSync
      file={file}
      liste={liste}
      utilisateur="awa"
      sessionWifi={session}
      surMessage={() => undefined}
      surResolution={() => undefined}
    />
  );
}

describe('ModaleConflitsSync', () => {
  it('shows the first conflict with its differing fields highlighted and settles it', async () => {
    const file = new FileConflits();
    file.ajouter([conflit('a1'), conflit('b2')]);
    const session = { resoudreConflitWifi: vi.fn(() => Promise.resolve()) };
    render(
      <FournisseurFermeture pile={creerPileFermeture()}>
        <Coquille file={file} session={session} />
      </FournisseurFermeture>,
    );
    expect(screen.getByTestId('titre-conflits-sync').textContent).toBe(
      'Conflit de synchronisation (2 restants)',
    );
    const lignes = screen.getByTestId('table-conflit-champs').querySelectorAll('tbody tr');
    expect([...lignes].map((l) => l.getAttribute('data-difference'))).toEqual([null, 'oui']);
    expect(screen.getByTestId('modal-conflits-sync').textContent).toContain('(v2)');
    await act(async () => screen.getByTestId('conflit-garder-local').click());
    expect(session.resoudreConflitWifi).toHaveBeenCalledWith(conflit('a1'), 'local');
    expect(screen.getByTestId('titre-conflits-sync').textContent).toBe(
      'Conflit de synchronisation (1 restant)',
    );
  });

  it('is closed by Back, which drops every pending conflict', () => {
    const file = new FileConflits();
    file.ajouter([conflit('a1'), conflit('b2')]);
    const pile = creerPileFermeture();
    const session = { resoudreConflitWifi: vi.fn(() => Promise.resolve()) };
    render(
      <FournisseurFermeture pile={pile}>
        <Coquille file={file} session={session} />
      </FournisseurFermeture>,
    );
    act(() => {
      expect(pile.fermerDessus()).toBe(true);
    });
    expect(file.liste).toEqual([]);
    expect(screen.queryByTestId('modal-conflits-sync')).toBeNull();
    expect(session.resoudreConflitWifi).not.toHaveBeenCalled();
    expect(pile.fermerDessus()).toBe(false);
  });
});
