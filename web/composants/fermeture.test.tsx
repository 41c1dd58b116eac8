import { act, cleanup, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { creerPileFermeture, FournisseurFermeture, useFermeture, type PileFermeture } from '.';

afterEach(cleanup);

describe('pile de fermeture', () => {
  it('closes the most recently opened closer first and says when nothing is open', () => {
    const pile = creerPileFermeture();
    const appels: string[] = [];
    pile.empiler(() => appels.push('tiroir'));
    const retirerMenu = pile.empiler(() => appels.push('menu'));
    pile.empiler(() => appels.push('visionneuse'));
    retirerMenu();
    expect(pile.fermerDessus()).toBe(true);
    expect(pile.fermerDessus()).toBe(true);
    expect(pile.fermerDessus()).toBe(false);
    expect(appels).toEqual(['visionneuse', 'tiroir']);
  });
});

function Calque({ nom, journal }: { nom: string; journal: string[] }) {
  const [ouvert, setOuvert] = useState(true);
  useFermeture(ouvert, () => {
    journal.push(nom);
    setOuvert(false);
  });
  return ouvert ? <p data-testid={nom}>{nom}</p> : null;
}

function monter(pile: PileFermeture, enfants: React.ReactNode) {
  return render(<FournisseurFermeture pile={pile}>{enfants}</FournisseurFermeture>);
}

describe('useFermeture', () => {
  it('registers while open, closes in reverse order of opening, and unregisters on unmount', () => {
    const pile = creerPileFermeture();
    const journal: string[] = [];
    const vue = monter(pile, <Calque nom="a" journal={journal} />);
    vue.rerender(
      <FournisseurFermeture pile={pile}>
        <Calque nom="a" journal={journal} />
        <Calque nom="b" journal={journal} />
      </FournisseurFermeture>,
    );
    expect(pile.taille()).toBe(2);
    act(() => void pile.fermerDessus());
    expect(journal).toEqual(['b']);
    expect(vue.queryByTestId('b')).toBeNull();
    expect(pile.taille()).toBe(1);
    vue.unmount();
    expect(pile.taille()).toBe(0);
  });

  it('calls the latest closer without registering again', () => {
    const pile = creerPileFermeture();
    const premier = vi.fn();
    const second = vi.fn();
    function Porteur({ fermer }: { fermer: () => void }) {
      useFermeture(true, fermer);
      return null;
    }
    const vue = monter(pile, <Porteur fermer={premier} />);
    vue.rerender(
      <FournisseurFermeture pile={pile}>
        <Porteur fermer={second} />
      </FournisseurFermeture>,
    );
    expect(pile.taille()).toBe(1);
    act(() => void pile.fermerDessus());
    expect(premier).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});
