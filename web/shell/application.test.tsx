// The whole shell in jsdom on fake IndexedDB: a signed-in owner opens on
// home, where probes reading one context each stand in for the home screen
// and count their renders.
import 'fake-indexeddb/auto';
import { Profiler, type ReactNode } from 'react';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { CLE_SESSION_UID, ecrireSession } from '../bridge';
import { catalogueModules, enregistrerFiche } from '../core';
import { useApparence, useNavigation, useSession } from '../composants';
import { creerProprietaire } from '../security';
import { fusionnerStructure } from '../types';
import { baseEssai } from '../core/base-essai.fixture';
import { Application } from './application';

const rendus = { navigation: 0, apparence: 0, session: 0 };

function Compte({ id, children }: { id: keyof typeof rendus; children: ReactNode }) {
  return (
    <Profiler id={id} onRender={() => (rendus[id] += 1)}>
      {children}
    </Profiler>
  );
}

function LitNavigation() {
  return <span data-testid="sonde-ecran">{useNavigation().ecran}</span>;
}
function LitApparence() {
  return <span data-testid="sonde-theme">{useApparence().theme}</span>;
}
function LitSession() {
  const { comptes } = useSession();
  const total = Object.values(comptes).reduce((n, c) => n + c, 0);
  return <span data-testid="sonde-comptes">{total}</span>;
}

// Home, as the shell draws it, holds three readers of one context each.
vi.mock('../screens/accueil', () => ({
  prechargerTableauSaison: () => undefined,
  calendrierEquipeIcs: () => Promise.resolve(''),
  EcranAccueil: () => (
    <section data-testid="ecran-accueil">
      <Compte id="navigation">
        <LitNavigation />
      </Compte>
      <Compte id="apparence">
        <LitApparence />
      </Compte>
      <Compte id="session">
        <LitSession />
      </Compte>
    </section>
  ),
}));

beforeAll(async () => {
  const { compte } = await creerProprietaire('capitaine', '246810', fusionnerStructure(null));
  ecrireSession(CLE_SESSION_UID, compte.id);
});
afterEach(cleanup);

describe('contextes de la coquille', () => {
  it.each([
    {
      cas: 'changer de thème',
      faire: () => fireEvent.click(screen.getByTestId('bouton-theme')),
      vu: () => expect(screen.getByTestId('sonde-theme').textContent).toBe('sombre'),
      redessines: { apparence: 1 },
    },
    {
      cas: 'enregistrer une fiche',
      faire: () =>
        void enregistrerFiche(catalogueModules[0].table, { nom_surnom: 'Zoé' }, 'capitaine'),
      vu: () => expect(screen.getByTestId('sonde-comptes').textContent).toBe('1'),
      redessines: { session: 1 },
    },
    {
      cas: 'ouvrir le menu des modules',
      faire: () => fireEvent.click(screen.getByTestId('bouton-menu-mobile')),
      vu: () => expect(screen.getByTestId('drawer-modules')).toBeTruthy(),
      redessines: {},
    },
  ])('$cas ne redessine que les lecteurs concernés', async ({ faire, vu, redessines }) => {
    render(<Application />);
    await screen.findByTestId('sonde-ecran', {}, { timeout: 30_000 });
    for (const cle of Object.keys(rendus) as (keyof typeof rendus)[]) rendus[cle] = 0;
    faire();
    await waitFor(vu);
    expect(rendus).toEqual({ navigation: 0, apparence: 0, session: 0, ...redessines });
  });
});

describe('démarrage', () => {
  it('dit en français que la base locale ne peut pas s’ouvrir', async () => {
    // What a browser that refuses storage (a private window) answers.
    const ouverture = vi.spyOn(indexedDB, 'open').mockImplementation(() => {
      throw new DOMException('accès au stockage refusé', 'InvalidStateError');
    });
    try {
      baseEssai.close();
      render(<Application />);
      const message = await screen.findByText(/^Ouverture de la base locale impossible : /);
      expect(message.textContent).toContain('accès au stockage refusé');
      expect(screen.queryByTestId('ecran-accueil')).toBeNull();
    } finally {
      ouverture.mockRestore();
    }
  });
});
